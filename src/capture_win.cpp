// Screen capture through GDI. Every DC and GDI object is owned by a scope
// object, held in acquisition order, so that their release happens on every
// path, early returns included, and in the right order.
#include <windows.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "base/win_handle.h"
#include "capture.h"

namespace orv {
namespace {

// GDI writes blue, green, red, reserved; a word at a time becomes red,
// green, blue, 255.
void bgrx_to_rgba(std::vector<uint8_t>& pixels) noexcept {
    uint8_t* bytes = pixels.data();
    const size_t count = pixels.size() / 4;
    for (size_t i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, bytes + i * 4, 4);
        word = ((word >> 16) & 0xFFu) | (word & 0xFF00u) | ((word & 0xFFu) << 16) | 0xFF000000u;
        std::memcpy(bytes + i * 4, &word, 4);
    }
}

}  // namespace

// Members in acquisition order, so that destruction releases them the other
// way round: the kept object selected back, the bitmap deleted, the memory DC
// deleted, the screen DC released.
struct RegionCapture::Gdi {
    WindowDc screen{nullptr};
    UniqueMemoryDc memory;
    UniqueBitmap bitmap;
    std::optional<SelectScope> selection;
};

RegionCapture::RegionCapture(int32_t width, int32_t height) : width_(width), height_(height) {}
RegionCapture::~RegionCapture() = default;

Status RegionCapture::capture_into(int32_t x, int32_t y, RgbaBuffer& image) {
    image.width = 0;
    image.height = 0;
    const int32_t width = width_, height = height_;
    // Callers pass at least 1 by 1 and stay below 2^31 bytes. A negative
    // size or a byte count past that would make the buffer size wrap, so it
    // is refused before any GDI call; a zero size goes on to fail in GDI.
    if (width < 0 || height < 0 || int64_t{width} * height * 4 > std::numeric_limits<int32_t>::max())
        return AppError("Failed to create ImageBuffer");

    // Anything that fails below lets the GDI objects go with `gdi`.
    std::unique_ptr<Gdi> gdi = std::move(gdi_);
    if (!gdi) {
        gdi = std::make_unique<Gdi>();
        if (!gdi->screen) return AppError("Failed to get screen DC");
        gdi->memory.reset(CreateCompatibleDC(gdi->screen.get()));
        if (!gdi->memory) return AppError("Failed to create compatible DC");
        gdi->bitmap.reset(CreateCompatibleBitmap(gdi->screen.get(), width, height));
        if (!gdi->bitmap) return AppError("Failed to create compatible bitmap");
        gdi->selection.emplace(gdi->memory.get(), gdi->bitmap.get());
    }

    if (!BitBlt(gdi->memory.get(), 0, 0, width, height, gdi->screen.get(), x, y, SRCCOPY))
        return AppError("BitBlt failed");

    BITMAPINFO info{};  // the colour-table entry behind the header stays zero
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Reuses the storage when it is large enough.
    std::vector<uint8_t>& buffer = image.pixels;
    buffer.assign(size_t(width) * size_t(height) * 4, 0);

    const int lines = GetDIBits(gdi->memory.get(), gdi->bitmap.get(), 0, static_cast<UINT>(height),
                                buffer.data(), &info, DIB_RGB_COLORS);
    if (lines == 0) return AppError("GetDIBits failed");
    gdi_ = std::move(gdi);

    bgrx_to_rgba(buffer);
    const uint64_t needed = uint64_t{static_cast<uint32_t>(width)} * 4 * static_cast<uint32_t>(height);
    if (buffer.size() < needed) return AppError("Failed to create ImageBuffer");
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    return {};
}

Status capture_region_into(int32_t x, int32_t y, int32_t width, int32_t height, RgbaBuffer& image) {
    return RegionCapture(width, height).capture_into(x, y, image);
}

Result<RgbaBuffer> capture_region(int32_t x, int32_t y, int32_t width, int32_t height) {
    RgbaBuffer image;
    if (Status captured = capture_region_into(x, y, width, height, image); !captured)
        return std::move(captured).error();  // the buffer goes with `image`
    return image;
}

Result<std::vector<uint8_t>> capture_png(int32_t x, int32_t y, int32_t width, int32_t height,
                                         std::string_view image_compression) {
    auto captured = capture_region(x, y, width, height);
    if (!captured) return std::move(captured).error();
    return encode_screenshot_png(*captured, image_compression);
}

}  // namespace orv
