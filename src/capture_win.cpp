// Screen capture through GDI. Every DC and GDI object is owned by a scope
// object declared in acquisition order, so C++'s reverse destruction order
// gives the release order (kept object selected back, bitmap deleted, memory
// DC deleted, screen DC released) on every path, early returns included.
#include <windows.h>

#include <limits>

#include "capture.h"
#include "win_handle.h"

namespace orv {
Result<RgbaBuffer> capture_region(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Callers pass at least 1 by 1 and stay below 2^31 bytes. A negative
    // size or a byte count past that would make the buffer size wrap, so it
    // is refused before any GDI call; a zero size goes on to fail in GDI.
    if (width < 0 || height < 0 || int64_t{width} * height * 4 > std::numeric_limits<int32_t>::max())
        return AppError("Failed to create ImageBuffer");

    std::vector<uint8_t> buffer;
    bool read_failed = false;
    {
        WindowDc screen(nullptr);
        if (!screen) return AppError("Failed to get screen DC");
        UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
        if (!memory) return AppError("Failed to create compatible DC");
        UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
        if (!bitmap) return AppError("Failed to create compatible bitmap");
        SelectScope selection(memory.get(), bitmap.get());

        if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), x, y, SRCCOPY))
            return AppError("BitBlt failed");

        BITMAPINFO info{};  // the colour-table entry behind the header stays zero
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        buffer.assign(size_t(width) * size_t(height) * 4, 0);

        const int lines = GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(height), buffer.data(),
                                    &info, DIB_RGB_COLORS);
        read_failed = lines == 0;
    }  // the kept object back, the bitmap, the memory DC, the screen DC
    if (read_failed) {
        buffer = {};
        return AppError("GetDIBits failed");
    }

    // GDI writes blue, green, red, reserved.
    for (size_t i = 0; i < buffer.size(); i += 4) {
        std::swap(buffer[i], buffer[i + 2]);
        buffer[i + 3] = 255;
    }
    RgbaBuffer image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    const uint64_t needed = uint64_t{image.width} * 4 * image.height;
    if (buffer.size() < needed) return AppError("Failed to create ImageBuffer");
    image.pixels = std::move(buffer);
    return image;
}

Result<std::vector<uint8_t>> capture_png(int32_t x, int32_t y, int32_t width, int32_t height,
                                         std::string_view image_compression) {
    auto captured = capture_region(x, y, width, height);
    if (!captured) return std::move(captured).error();
    return encode_screenshot_png(*captured, image_compression);
}

}  // namespace orv
