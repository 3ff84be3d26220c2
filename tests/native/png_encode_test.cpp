// The encoders' output, read back by stb_image (a decoder this project did
// not write): lossless paths exactly, the palette path within the
// quantiser's tolerance.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <span>
#include <string>

#include "png/png.h"
#include "stb/stb_image.h"

namespace {

using orv::Result;

// pixels stays empty when decoding fails, so a later comparison with the expected pixels fails.
// channels is the count stb_image reports for the file, not the count asked for.
struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;  // as many channels as asked for
};

Decoded stb_decode(const std::vector<uint8_t>& png, int want_channels) {
    Decoded d;
    uint8_t* data = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.width, &d.height,
                                          &d.channels, want_channels);
    if (!data) return d;
    // stb_image converts to want_channels whatever the file holds, so the length follows that
    // number and not d.channels: a 3x5 picture asked for as 4 channels gives 60 bytes. Widening
    // the width first keeps the product in size_t.
    d.pixels.assign(data, data + size_t(d.width) * d.height * want_channels);
    stbi_image_free(data);
    return d;
}

// IHDR comes first, so its fields sit at fixed offsets: 8 signature bytes, 4 of length, 4 of type,
// 4 of width and 4 of height put the depth at 24 and the colour type at 25. A file too short gives
// 0, which matches none of the types 2, 3 and 6 expected here.
uint8_t ihdr_colour_type(const std::vector<uint8_t>& png) {
    return png.size() > 25 ? png[25] : 0;
}
uint8_t ihdr_depth(const std::vector<uint8_t>& png) {
    return png.size() > 24 ? png[24] : 0;
}

// Walks from chunk to chunk, starting after the 8-byte signature, instead of searching the bytes,
// so the same four letters inside compressed data cannot count as a match. The loop condition
// guarantees that the length and type can be read.
bool has_chunk(const std::vector<uint8_t>& png, const char* type) {
    for (size_t pos = 8; pos + 8 <= png.size();) {
        const uint32_t len = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                             uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        if (std::memcmp(&png[pos + 4], type, 4) == 0) return true;
        // The stored length covers the data alone; the other 12 bytes are length, type and CRC, 4
        // each. Adding in size_t keeps a huge length from wrapping in 32 bits.
        pos += 12 + size_t(len);
    }
    return false;
}

// A screenshot-like picture: a light background, dark "text" strokes, a few
// coloured panels and a soft gradient bar.
std::vector<uint8_t> screen_like_rgba(uint32_t w, uint32_t h) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* px = &p[(size_t(y) * w + x) * 4];
            uint8_t r = 245, g = 246, b = 248;
            // The divisions are integer ones, so small pictures lose whole regions: at 1x1 both h
            // / 8 and w / 5 are 0, the text test holds, and the one pixel is 30,30,30.
            if (y < h / 8)
                r = 40, g = 90, b = 160;  // title bar
            else if (x < w / 5)
                r = 230, g = 232, b = 236;  // side panel
            else if ((y / 3) % 4 == 0 && (x * 7 + y) % 11 < 6)
                r = g = b = 30;  // text
            // Runs after the choice above and overrides it for the bottom rows. With h = 33 it
            // covers rows 31 and 32; with h below 10 it covers none. Since x < w, red stops short
            // of 255.
            if (y > h - h / 10) r = uint8_t(x * 255 / w), g = 128, b = uint8_t(255 - r);
            px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
        }
    return p;
}

// Expects whole RGBA pixels: the length must be a multiple of 4.
std::vector<uint8_t> drop_alpha(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

// Packs all four channels into one 32-bit key, so pixels that differ only in alpha count as
// different colours. The alpha byte is widened to unsigned before its shift so that it never
// reaches a sign bit.
size_t distinct_colours(const std::vector<uint8_t>& rgba) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i < rgba.size(); i += 4)
        seen.insert(uint32_t(rgba[i]) | rgba[i + 1] << 8 | rgba[i + 2] << 16 | uint32_t(rgba[i + 3]) << 24);
    return seen.size();
}

struct Size {
    uint32_t w, h;
};
const Size SIZES[] = {{1, 1}, {3, 5}, {17, 2}, {64, 33}, {301, 97}};

TEST(PngTrueColourEncoder, RgbDecodesExactlyAsColourType2) {
    for (const Size s : SIZES) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const auto rgb = drop_alpha(screen_like_rgba(s.w, s.h));
        auto png = orv::encode_rgb_png(s.w, s.h, rgb);
        ASSERT_TRUE(png) << png.error().to_string();
        EXPECT_EQ(ihdr_colour_type(*png), 2);
        EXPECT_EQ(ihdr_depth(*png), 8);
        // Asking for 3 channels matches the RGB source, so the comparison below is byte for byte
        // with no alpha added.
        const Decoded d = stb_decode(*png, 3);
        ASSERT_EQ(d.width, int(s.w));
        ASSERT_EQ(d.height, int(s.h));
        EXPECT_EQ(d.pixels, rgb);
    }
}

TEST(PngTrueColourEncoder, RgbaKeepsEveryAlphaExactly) {
    for (const Size s : SIZES) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        auto rgba = screen_like_rgba(s.w, s.h);
        // Overwrites only the alpha bytes, at offsets 3, 7, 11 and so on. The values run 93, 217,
        // 85, a step of 124 modulo 256, so neighbouring pixels differ in alpha and the channel
        // cannot be dropped without loss.
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = uint8_t(i * 31);
        auto png = orv::encode_rgba_png(s.w, s.h, rgba);
        ASSERT_TRUE(png) << png.error().to_string();
        EXPECT_EQ(ihdr_colour_type(*png), 6);
        EXPECT_EQ(stb_decode(*png, 4).pixels, rgba);
    }
}

TEST(PngTrueColourEncoder, RefusesDimensionsThatDoNotMatchTheData) {
    // Exactly a 2x2 RGB image (2 * 2 * 3). The same bytes are too few for 3x2 RGB, which needs 18,
    // and for 2x2 RGBA, which needs 16.
    const std::vector<uint8_t> twelve(12, 0);
    // An empty buffer does match the zero byte count of a 0x4 image, so the refusal has to come
    // from the zero width itself.
    EXPECT_FALSE(orv::encode_rgb_png(0, 4, {}));
    EXPECT_FALSE(orv::encode_rgb_png(2, 2, std::span(twelve).first(11)));
    EXPECT_FALSE(orv::encode_rgb_png(3, 2, twelve));
    EXPECT_TRUE(orv::encode_rgb_png(2, 2, twelve));
    EXPECT_FALSE(orv::encode_rgba_png(2, 2, std::span(twelve).first(12)));
    // Sizes whose product overflows 32 bits must not wrap around to a match.
    EXPECT_FALSE(orv::encode_rgb_png(0x80000000u, 2, twelve));
}

// Chunk types in file order.
std::vector<std::string> chunk_types(std::span<const uint8_t> png) {
    std::vector<std::string> types;
    for (size_t pos = 8; pos + 8 <= png.size();) {
        const uint32_t len = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                             uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        // The type is four bytes with no terminator, so the length is passed explicitly.
        types.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        pos += 12 + size_t(len);
    }
    return types;
}

TEST(FramePngEncoder, OneEncoderKeepsEveryFrameExactWhateverCameBefore) {
    // Frames of growing, shrinking and growing size, smooth and random (random
    // pixels compress worst and come near the output bound): a kept buffer
    // must never let a previous frame's bytes into the next file.
    std::mt19937 random(7);
    // Takes the generator by reference, so each noisy frame continues the sequence and gets
    // different bytes, while the fixed seed repeats the same run every time.
    const auto noise = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> p(size_t(w) * h * 4);
        for (auto& byte : p) byte = static_cast<uint8_t>(random());
        return p;
    };
    struct Frame {
        uint32_t w, h;
        bool noisy;
    };
    // The order matters: 3x5 straight after 640x480 noise would show leftover bytes, 640x480
    // returns later with different content, and 800x600 comes last as the largest, after the
    // buffers have served smaller frames.
    const Frame frames[] = {{301, 97, false}, {640, 480, true},  {3, 5, false},  {1, 1, true},
                            {64, 33, true},   {640, 480, false}, {17, 2, false}, {800, 600, true}};
    // Declared outside the loop on purpose: sharing one encoder is what carries state from frame
    // to frame.
    orv::FramePngEncoder encoder;
    for (const Frame& f : frames) {
        SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h) + (f.noisy ? " noise" : " screen"));
        const auto rgba = f.noisy ? noise(f.w, f.h) : screen_like_rgba(f.w, f.h);
        auto png = encoder.encode(f.w, f.h, rgba);
        ASSERT_TRUE(png) << png.error().to_string();
        const std::vector<uint8_t> file(png->begin(), png->end());
        EXPECT_EQ(ihdr_colour_type(file), 6);
        EXPECT_EQ(ihdr_depth(file), 8);
        // The exact list also requires the whole image to be in a single IDAT chunk.
        EXPECT_EQ(chunk_types(file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        const Decoded d = stb_decode(file, 4);
        ASSERT_EQ(d.width, int(f.w));
        ASSERT_EQ(d.height, int(f.h));
        EXPECT_TRUE(d.pixels == rgba);
        EXPECT_EQ(*orv::encode_rgba_png(f.w, f.h, rgba), file) << "the one-off form writes the same file";
    }
}

TEST(FramePngEncoder, RefusedInputLeavesTheEncoderUsable) {
    orv::FramePngEncoder encoder;
    // 40 * 30 is 1200 pixels, or 4800 bytes. 41x30 would need 4920 and is refused, while 20x60 is
    // also 1200 pixels, so the same buffer is valid again in another shape after the refusals.
    const auto rgba = screen_like_rgba(40, 30);
    ASSERT_TRUE(encoder.encode(40, 30, rgba));
    EXPECT_FALSE(encoder.encode(41, 30, rgba));
    EXPECT_FALSE(encoder.encode(0, 30, {}));
    EXPECT_FALSE(encoder.encode(0x80000000u, 1, rgba));
    auto png = encoder.encode(20, 60, rgba);
    ASSERT_TRUE(png) << png.error().to_string();
    EXPECT_TRUE(stb_decode(std::vector<uint8_t>(png->begin(), png->end()), 4).pixels == rgba);
}

// Mean and worst per-channel difference between two RGBA images.
struct Error {
    double mean = 0;
    int worst = 0;
};
// Both images must have the same non-zero size: the loop runs over a's length and the mean divides
// by it. Callers compare the sizes first.
Error compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Error e;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        e.mean += d;
        e.worst = std::max(e.worst, d);
    }
    // The mean is taken over all four channels. Where alpha matches exactly it adds only zeros, so
    // the mean over the colour channels alone is 4/3 of this value.
    e.mean /= double(a.size());
    return e;
}

TEST(PngPaletteEncoder, ScreenshotComesBackThroughItsPalette) {
    struct Case {
        uint32_t w, h;
        double max_mean;
        int max_worst;
    };
    // At 320x200 the gradient bar alone has 255 colours (red 0 to 254), and title, side panel,
    // text and background make 259, so some must be merged to fit 256 entries. The smaller cases
    // have fewer colours than a full palette.
    const Case cases[] = {{1, 1, 0.5, 2}, {40, 30, 1.0, 24}, {320, 200, 1.0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto rgba = screen_like_rgba(c.w, c.h);
        auto png = orv::encode_palette_png(c.w, c.h, rgba);
        ASSERT_TRUE(png) << png.error().to_string();
        EXPECT_FALSE(has_chunk(*png, "tRNS")) << "opaque pixels need no transparency";
        const Decoded d = stb_decode(*png, 4);
        EXPECT_LE(distinct_colours(d.pixels), 256u);
        ASSERT_EQ(d.width, int(c.w));
        ASSERT_EQ(d.pixels.size(), rgba.size());
        const Error e = compare(d.pixels, rgba);
        EXPECT_LE(e.mean, c.max_mean);
        EXPECT_LE(e.worst, c.max_worst);
        for (size_t i = 3; i < d.pixels.size(); i += 4) ASSERT_EQ(d.pixels[i], 255);
    }
}

TEST(PngPaletteEncoder, FewColoursAreKeptExactly) {
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 128, 0}, {10, 20, 250}, {255, 255, 255}};
    const uint32_t w = 300, h = 200;
    std::vector<uint8_t> rgba;
    std::mt19937 rng(5);
    for (uint32_t i = 0; i < w * h; ++i) {
        // Values below 200, about 78 percent, pick white; the rest are spread over the other three
        // by remainder, for example 201 gives red and 200 gives the blue.
        const uint32_t n = rng() % 256;
        const auto& c = colours[n < 200 ? 3 : n % 3];
        rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    }
    auto png = orv::encode_palette_png(w, h, rgba);
    ASSERT_TRUE(png) << png.error().to_string();
    EXPECT_EQ(stb_decode(*png, 4).pixels, rgba);
    EXPECT_LE(ihdr_depth(*png), 2) << "four colours fit two bits once optimised";
}

TEST(PngPaletteEncoder, TransparencyGetsATrnsChunk) {
    const uint32_t w = 128, h = 64;
    std::vector<uint8_t> rgba;
    // Splits the image into quadrants: green changes at x = 64 and alpha at y = 32, which makes
    // four RGBA colours, two of them fully transparent.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            rgba.insert(rgba.end(),
                        {uint8_t(200), uint8_t(x < 64 ? 40 : 180), uint8_t(90), uint8_t(y < 32 ? 255 : 0)});
    auto png = orv::encode_palette_png(w, h, rgba);
    ASSERT_TRUE(png) << png.error().to_string();
    EXPECT_EQ(ihdr_colour_type(*png), 3);
    EXPECT_TRUE(has_chunk(*png, "tRNS"));
    const Decoded d = stb_decode(*png, 4);
    ASSERT_EQ(d.pixels.size(), rgba.size());
    // Only alpha is compared; the colour of the pixels is not checked here.
    for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(d.pixels[i], rgba[i]) << "pixel " << i / 4;
}

TEST(PngPaletteEncoder, NoiseBeyondMinimumQualityFailsWithoutFallback) {
    const uint32_t w = 128, h = 128;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    std::mt19937 rng(42);
    // Alpha is held at 255 so that only colour is random. The 16384 pixels are drawn from 2^24
    // possible colours, far more variety than 256 entries can represent closely.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : uint8_t(rng());
    auto png = orv::encode_palette_png(w, h, rgba);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().to_string(),
              "The image has too many colours to be reduced to a 256-colour palette at the "
              "minimum quality");
}

TEST(PngPaletteEncoder, RefusesABufferOfTheWrongSize) {
    // 24 bytes, six RGBA pixels: too many for 2x2, exactly right for 2x3.
    const std::vector<uint8_t> pixels(4 * 6, 255);
    EXPECT_FALSE(orv::encode_palette_png(2, 2, pixels));
    EXPECT_FALSE(orv::encode_palette_png(0, 6, pixels));
    EXPECT_TRUE(orv::encode_palette_png(2, 3, pixels));
}

}  // namespace

namespace {

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};
// Like chunk_types, but it also copies each chunk's data. It asks for 12 readable bytes because a
// chunk without data still has its length, type and CRC; the CRC is skipped, not checked.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    std::vector<Chunk> out;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                             uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        out.push_back({std::string(reinterpret_cast<const char*>(&png[pos + 4]), 4),
                       std::vector<uint8_t>(png.begin() + pos + 8, png.begin() + pos + 8 + len)});
        pos += 12 + size_t(len);
    }
    return out;
}

// The palette PNG as written before optimisation: the layout the quantiser's
// result is stored in, read back chunk by chunk and through stb_image.
TEST(PngIndexedWriter, WritesThePaletteInOrderWithSubRowsAndTrnsOnlyWhenNeeded) {
    struct Case {
        const char* name;
        std::vector<uint8_t> alphas;
        bool expect_trns;
    };
    const Case cases[] = {
        {"opaque", {255, 255, 255}, false},
        {"last entry opaque, list kept whole", {0, 128, 255}, true},
        {"first entry translucent only", {254, 255, 255}, true},
    };
    const std::vector<uint8_t> plte = {200, 10, 10, 10, 200, 10, 10, 10, 200};
    const uint32_t w = 7, h = 5;
    std::vector<uint8_t> indices(w * h);
    // Neighbouring pixels share an index in pairs and each row shifts the pattern: row 0 is
    // 0,0,1,1,2,2,0 and row 1 starts at (3 + 1) % 3 = 1. All three palette entries are used.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i / 2 + i / w) % 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto png = orv::png_detail::write_indexed_png(w, h, plte, c.alphas, indices);
        ASSERT_TRUE(png) << png.error().to_string();
        const auto chunks = chunks_of(*png);
        std::vector<std::string> types;
        for (const auto& ch : chunks) types.push_back(ch.type);
        // PNG requires PLTE before tRNS and both before IDAT, so the order is compared as well as
        // the presence. The fixed chunk indices used below depend on it.
        const std::vector<std::string> expected_types =
            c.expect_trns ? std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}
                          : std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"};
        EXPECT_EQ(types, expected_types);
        EXPECT_EQ(ihdr_colour_type(*png), 3);
        EXPECT_EQ(ihdr_depth(*png), 8);
        EXPECT_EQ(chunks[1].data, plte);
        if (c.expect_trns) EXPECT_EQ(chunks[2].data, c.alphas);

        // Every row behind the Sub filter.
        const auto& idat = chunks[c.expect_trns ? 3 : 2].data;
        // Each row is one filter byte plus w indices, here 8 bytes for each of 5 rows.
        std::vector<uint8_t> raw((w + 1) * h);
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        // With a null pointer for the actual size, libdeflate succeeds only if the stream inflates
        // to exactly raw.size() bytes, so a missing row fails here.
        ASSERT_EQ(libdeflate_zlib_decompress(d, idat.data(), idat.size(), raw.data(), raw.size(), nullptr),
                  LIBDEFLATE_SUCCESS);
        libdeflate_free_decompressor(d);
        // The filter byte opens each row, at offsets 0, 8, 16 and so on; 1 is PNG's number for
        // Sub.
        for (uint32_t y = 0; y < h; ++y) EXPECT_EQ(raw[y * (w + 1)], 1) << "row " << y;

        const Decoded px = stb_decode(*png, 4);
        ASSERT_EQ(px.pixels.size(), size_t(w) * h * 4);
        for (size_t i = 0; i < indices.size(); ++i) {
            // Index k selects three PLTE bytes from k * 3 and one alpha at k: index 2 gives
            // 10,10,200 with alphas[2].
            const uint8_t k = indices[i];
            ASSERT_EQ(px.pixels[i * 4], plte[k * 3]);
            ASSERT_EQ(px.pixels[i * 4 + 1], plte[k * 3 + 1]);
            ASSERT_EQ(px.pixels[i * 4 + 2], plte[k * 3 + 2]);
            ASSERT_EQ(px.pixels[i * 4 + 3], c.alphas[k]);
        }
    }
}

TEST(PngIndexedWriter, ReportsWhichStepFailed) {
    const std::vector<uint8_t> plte = {1, 2, 3, 4, 5, 6}, alphas = {255, 255};
    // ok fits a 2x2 image and uses 1, the last valid index of a two-entry palette; out_of_range
    // has the same length but contains a 2.
    const std::vector<uint8_t> ok(4, 1), out_of_range = {0, 1, 2, 0};
    struct Case {
        const char* name;
        uint32_t w, h;
        std::vector<uint8_t> plte, alphas, indices;
        const char* outer;
    };
    // Each case breaks one thing, so the outer message shows which step noticed: dimensions and
    // palette fail at the header, indices only when the pixels are written. The last case has 4
    // indices where 3x2 needs 6.
    const Case cases[] = {
        {"zero width", 0, 2, plte, alphas, ok, "Failed to write PNG header"},
        {"empty palette", 2, 2, {}, {}, ok, "Failed to write PNG header"},
        {"alphas not one per entry", 2, 2, plte, {255}, ok, "Failed to write PNG header"},
        {"index past the palette", 2, 2, plte, alphas, out_of_range, "Failed to write indexed pixel data"},
        {"too few indices", 3, 2, plte, alphas, ok, "Failed to write indexed pixel data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto png = orv::png_detail::write_indexed_png(c.w, c.h, c.plte, c.alphas, c.indices);
        ASSERT_FALSE(png);
        ASSERT_EQ(png.error().chain().size(), 2u) << "the writer's cause stands under the step";
        // The front of the chain is the outermost message, the step; the underlying cause follows
        // it.
        EXPECT_EQ(png.error().chain().front(), c.outer);
    }
}

}  // namespace
