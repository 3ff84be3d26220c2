// The screenshot's encoding step, from the captured RGBA pixels to the PNG
// that is uploaded, read back by stb_image.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "capture.h"

#include <gtest/gtest.h>

#include <set>

#include "settings.h"
#include "stb/stb_image.h"

namespace orv {
namespace {

// More colours than a palette holds (alpha 255, as a captured screen gives
// them), so only the lossless path can give them back exactly.
RgbaBuffer gradient(uint32_t width, uint32_t height) {
    // The size is worked out in size_t before the multiplication by four, so a large width and
    // height can't wrap in 32 bits. For 37 by 41 it gives 1517 pixels and 6068 bytes.
    RgbaBuffer image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
            // At 37 by 41 nothing wraps in the casts (the largest values are 252, 200 and 228), so
            // x can be told from red and y from green. All 1517 pixels therefore differ in colour,
            // far beyond 256.
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>((x + y) * 3);
            p[3] = 255;
        }
    return image;
}

// Asks stb_image for three channels, so palette and RGB files both come back as plain RGB.
// Unreadable data gives an empty vector.
std::vector<uint8_t> decode_rgb(const std::vector<uint8_t>& png, int& width, int& height) {
    int channels = 0;
    uint8_t* data =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 3);
    if (!data) return {};
    std::vector<uint8_t> rgb(data, data + size_t(width) * height * 3);
    // The pixels are already copied into the vector, so stb's own buffer can go.
    stbi_image_free(data);
    return rgb;
}

TEST(ScreenshotEncoding, RgbPixelsDropTheAlphaOfEachPixel) {
    const RgbaBuffer image{2, 1, {1, 2, 3, 255, 4, 5, 6, 255}};
    EXPECT_EQ(rgb_pixels(image), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ScreenshotEncoding, EveryTextButPaletteGivesTheExactLosslessImage) {
    const RgbaBuffer image = gradient(37, 41);
    // "Palette" and "palette " show that the setting is matched exactly, with neither case folded
    // nor blanks trimmed.
    for (const std::string_view compression : {IMAGE_COMPRESSION_LOSSLESS, std::string_view(""),
                                               std::string_view("Palette"), std::string_view("palette ")}) {
        auto png = encode_screenshot_png(image, compression);
        ASSERT_TRUE(png) << compression;
        int width = 0, height = 0;
        EXPECT_EQ(decode_rgb(*png, width, height), rgb_pixels(image)) << compression;
        EXPECT_EQ(width, 37);
        EXPECT_EQ(height, 41);
    }
}

TEST(ScreenshotEncoding, PaletteGivesAtMost256ColoursCloseToTheOriginal) {
    const RgbaBuffer image = gradient(37, 41);
    auto png = encode_screenshot_png(image, IMAGE_COMPRESSION_PALETTE);
    ASSERT_TRUE(png);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = decode_rgb(*png, width, height);
    const std::vector<uint8_t> original = rgb_pixels(image);
    // Must stop the test on a mismatch, as the last loop indexes both vectors with one counter.
    ASSERT_EQ(rgb.size(), original.size());
    std::set<uint32_t> colours;
    // Packs each RGB triple into one number, so the set counts distinct colours.
    for (size_t i = 0; i < rgb.size(); i += 3) colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    EXPECT_LE(colours.size(), 256u);  // reduced, so not the lossless image
    for (size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(rgb[i], original[i], 48) << i;
}

}  // namespace
}  // namespace orv
