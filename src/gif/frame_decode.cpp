/*
 * Decodes an in-memory PNG into an RgbaBuffer with stb_image, whose implementation is compiled
 * into this unit with static linkage, limited to PNG and without stdio.
 */
#include "gif/frame_decode.h"

#include <cstring>
#include <limits>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace orv {

Result<RgbaBuffer> decode_frame_png(std::span<const uint8_t> png) {
    // stb_image takes the length as an int, so a larger size would not survive the cast below.
    if (png.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return AppError("PNG too large");
    }
    // channels receives the count stored in the file; the requested 4 forces RGBA output, so the
    // copy's size relies on 4 instead. A 1920 by 1080 frame gives 8294400 bytes.
    int width = 0, height = 0, channels = 0;
    // Owned at once, so a failed copy below does not leak the decoded image.
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4),
        &stbi_image_free);
    if (!pixels) return AppError(stbi_failure_reason() ? stbi_failure_reason() : "bad PNG");
    RgbaBuffer frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.pixels.assign(pixels.get(), pixels.get() + size_t{frame.width} * frame.height * 4);
    return frame;
}

}  // namespace orv
