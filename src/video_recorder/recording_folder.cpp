/*
 * Works out a recording's paths by joining names; the recorder creates the folder itself later.
 */
#include "video_recorder/recording_folder.h"

#include "base/path.h"
#include "video_recorder/ffmpeg_command.h"
#include "video_recorder/recording_options.h"

namespace orv {

std::wstring RecordingFolder::frame(uint64_t index_from_zero) const {
    // Workers save a frame and the GIF route reads it back through this one function, so both
    // agree on the name.
    return join_path(path, frame_file_name(index_from_zero));
}

RecordingFolder recording_folder_in(std::wstring_view temp_folder, uint32_t process_id) {
    RecordingFolder folder;
    folder.path = join_path(temp_folder, recording_folder_name(process_id));
    folder.system_track = join_path(folder.path, L"sys.wav");
    folder.mic_track = join_path(folder.path, L"mic.wav");
    folder.output = join_path(folder.path, L"output.mp4");
    return folder;
}

}  // namespace orv
