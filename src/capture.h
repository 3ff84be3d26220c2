// Screen capture: a rectangle of the virtual desktop as RGBA pixels, and a
// screenshot as PNG bytes ready for the upload.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/app_error.h"

namespace orv {

// width × height pixels, rows top-down, each red, green, blue, alpha (255).
struct RgbaBuffer {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// The pixels without their alpha: red, green, blue, row after row.
std::vector<uint8_t> rgb_pixels(const RgbaBuffer& image);

// The screenshot's PNG: the palette PNG when image_compression is exactly
// IMAGE_COMPRESSION_PALETTE, otherwise the lossless PNG of the RGB pixels
// ("Failed to encode as PNG" when that cannot be written); both optimised.
Result<std::vector<uint8_t>> encode_screenshot_png(const RgbaBuffer& image,
                                                   std::string_view image_compression);

#ifdef _WIN32
// Reads the rectangle from the screen's device context (physical pixels of
// the virtual desktop). Layered windows are not asked for in the copy.
Result<RgbaBuffer> capture_region(int32_t x, int32_t y, int32_t width, int32_t height);

// The same into `image`, reusing the storage its pixels already have (a
// recorder's frame buffers). The pixels are sized and zero-filled before the
// read-out, so a partial read-out never shows what the storage held. On
// failure `image` keeps its storage but not a frame.
Status capture_region_into(int32_t x, int32_t y, int32_t width, int32_t height, RgbaBuffer& image);

// Captures of one size kept ready between calls: the screen DC, a memory DC
// and a bitmap of width × height are made at the first capture and used for
// every later one, so that a recording does not make and release them on
// every frame. Each capture still reads what the screen shows at that moment
// into the caller's buffer exactly as capture_region_into does. After a
// failed capture the GDI objects are let go and made anew by the next one, so
// a passing fault (a desktop switch, say) costs only that capture. Used on
// one thread.
class RegionCapture {
public:
    RegionCapture(int32_t width, int32_t height);
    ~RegionCapture();
    RegionCapture(const RegionCapture&) = delete;
    RegionCapture& operator=(const RegionCapture&) = delete;

    // The rectangle at (x, y) of this object's size into `image`, as
    // capture_region_into.
    Status capture_into(int32_t x, int32_t y, RgbaBuffer& image);

private:
    struct Gdi;
    int32_t width_, height_;
    std::unique_ptr<Gdi> gdi_;  // none before the first capture and after a failure
};

// Captures the rectangle and encodes it with encode_screenshot_png.
Result<std::vector<uint8_t>> capture_png(int32_t x, int32_t y, int32_t width, int32_t height,
                                         std::string_view image_compression);
#endif

}  // namespace orv
