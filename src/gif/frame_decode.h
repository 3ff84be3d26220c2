// Reading a recorder frame file back into pixels, for the GIF route, which
// takes its frames from the PNG files the frame loop's workers wrote.
#pragma once

#include <cstdint>
#include <span>

#include "base/app_error.h"
#include "capture.h"

namespace orv {

// Decodes a PNG into 8-bit RGBA pixels; the decoder's reason on failure.
Result<RgbaBuffer> decode_frame_png(std::span<const uint8_t> png);

}  // namespace orv
