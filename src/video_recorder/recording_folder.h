// The recording folder, "orvindale_<pid>" in the system's temporary folder,
// and the paths of the files a recording keeps in it, computed once for a
// recording and used by every step that touches them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "base/app_error.h"
#endif

namespace orv {

struct RecordingFolder {
    std::wstring path;
    std::wstring system_track;  // "sys.wav"
    std::wstring mic_track;     // "mic.wav"
    std::wstring output;        // "output.mp4", written by ffmpeg

    // The frame file of the frame at that place in capture order.
    std::wstring frame(uint64_t index_from_zero) const;
};

// The folder of the process in the given temporary folder.
RecordingFolder recording_folder_in(std::wstring_view temp_folder, uint32_t process_id);

#ifdef _WIN32
// This process's folder in the system's temporary folder; an error when
// that cannot be found, so nothing is ever written into the current folder.
Result<RecordingFolder> this_process_recording_folder();
#endif

}  // namespace orv
