#include "capture.h"

#include "png/png.h"
#include "settings.h"

namespace orv {

std::vector<uint8_t> rgb_pixels(const RgbaBuffer& image) {
    std::vector<uint8_t> rgb(size_t(image.width) * image.height * 3);
    for (size_t i = 0, o = 0; i + 3 < image.pixels.size() && o < rgb.size(); i += 4, o += 3) {
        rgb[o] = image.pixels[i];
        rgb[o + 1] = image.pixels[i + 1];
        rgb[o + 2] = image.pixels[i + 2];
    }
    return rgb;
}

Result<std::vector<uint8_t>> encode_screenshot_png(const RgbaBuffer& image,
                                                   std::string_view image_compression) {
    if (image_compression == IMAGE_COMPRESSION_PALETTE)
        return encode_palette_png(image.width, image.height, image.pixels);
    auto png = encode_rgb_png(image.width, image.height, rgb_pixels(image));
    if (!png) return error_with_cause("Failed to encode as PNG", std::move(png).error());
    return optimize_png(*png);
}

}  // namespace orv
