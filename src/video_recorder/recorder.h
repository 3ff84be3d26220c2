// The screen recorder: records a rectangle of the screen with the control
// bar and the sound, makes an MP4 through ffmpeg (or a GIF without it),
// uploads it and hands the link to the user. One flow serves both recording
// programs; where they differ, the request says how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "config.h"
#include "settings.h"

namespace orv {

#ifdef _WIN32
// A control bar's thread body, for a selection whose left and top are x, y.
using ControlBarThread = void (*)(int32_t x, int32_t y) noexcept;

struct RecordingRequest {
    // The rectangle, in virtual-desktop pixels as the overlay gave it.
    int32_t x = 0, y = 0, width = 0, height = 0;
    // The flow always begins with a 50 ms pause, so the overlay can leave the
    // screen. Settings given here were loaded by the caller before its
    // overlay opened (the video program), so the pause falls after that
    // load; without them the flow loads the settings after its pause (the
    // main program).
    std::optional<AppSettings> settings;
    // The sound switch file the recording starts from; none when its place
    // cannot be found (the sound is then on).
    std::optional<std::wstring> sound_switch_path;
    // The bar of the recording program, started on a thread of its own.
    ControlBarThread control_bar = nullptr;
    // Tried before the shared ffmpeg search when given.
    std::optional<std::wstring> first_ffmpeg_candidate;
    // For the upload.
    Config config;
};

// Runs on the caller's thread until the recording is uploaded and shared,
// or has failed. A recording that captured no frame is a success with
// nothing uploaded. A control bar or audio thread that cannot be started
// ends the recording with an error before a frame is taken. On every way
// out, an exception included, the bar is closed, the audio captures are
// stopped and joined and the recording folder is removed; the folder is
// emptied before the first frame, so nothing an earlier process of the same
// id left there is taken in.
Status record_region(const RecordingRequest& request);

// The main program's recording: its bar, its sound switch file beside the
// executable, the settings loaded after the pause, the shared ffmpeg search.
Status record_video(int32_t x, int32_t y, int32_t width, int32_t height, const Config& config);
#endif

}  // namespace orv
