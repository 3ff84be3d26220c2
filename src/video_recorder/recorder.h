// The screen recorder: records a rectangle of the screen with the control
// bar and the sound, makes an MP4 through ffmpeg (or a GIF without it),
// uploads it and hands the link to the user.
#pragma once

#include <cstdint>

#include "app_error.h"
#include "config.h"

namespace orv {

#ifdef _WIN32
// Runs on the caller's thread until the recording is uploaded and shared,
// or has failed. A recording that captured no frame is a success with
// nothing uploaded.
Status record_video(int32_t x, int32_t y, int32_t width, int32_t height, const Config& config);
#endif

}  // namespace orv
