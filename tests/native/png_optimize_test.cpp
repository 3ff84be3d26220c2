// The optimiser on crafted PNGs: reductions happen, pixels never change (as
// stb_image, an independent decoder, sees them), chunks are kept or dropped
// by whether they affect rendering, and anything it cannot read comes back
// byte for byte.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "png/png.h"
#include "stb/stb_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_u32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// A chunk written independently of the code under test.
void chunk(Bytes& out, const char* type, const Bytes& data) {
    put_u32(out, uint32_t(data.size()));
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, libdeflate_crc32(0, out.data() + at, data.size() + 4));
}

Bytes zlib(const Bytes& raw) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
    out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

struct Crafted {
    uint32_t width = 0, height = 0;
    uint8_t depth = 8, colour_type = 2, interlace = 0;
    Bytes plte, trns;
    std::vector<std::pair<std::string, Bytes>> extra;  // before PLTE
    Bytes raw;  // filtered rows as they go into IDAT (filter byte 0 each)
};

Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace) {
    Bytes d;
    put_u32(d, w);
    put_u32(d, h);
    d.insert(d.end(), {depth, type, 0, 0, interlace});
    return d;
}

Bytes build(const Crafted& c) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(out, "IHDR", ihdr(c.width, c.height, c.depth, c.colour_type, c.interlace));
    for (const auto& [type, data] : c.extra) chunk(out, type.c_str(), data);
    if (!c.plte.empty()) chunk(out, "PLTE", c.plte);
    if (!c.trns.empty()) chunk(out, "tRNS", c.trns);
    chunk(out, "IDAT", zlib(c.raw));
    chunk(out, "IEND", {});
    return out;
}

// Rows of `bytes_per_row` sample bytes from fn(x_byte, y), each behind filter 0.
Bytes rows(uint32_t height, size_t bytes_per_row, const std::function<uint8_t(size_t, uint32_t)>& fn) {
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (size_t i = 0; i < bytes_per_row; ++i) raw.push_back(fn(i, y));
    }
    return raw;
}

// Bytes that deflate cannot shrink: a small hash of the position.
uint8_t noise(size_t x, uint32_t y, size_t c) {
    uint32_t v = uint32_t(x) * 0x9E3779B1u ^ y * 0x85EBCA77u ^ uint32_t(c) * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return uint8_t(v);
}

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint16_t> rgba;  // 16-bit so that deep images compare exactly
    bool ok = false;
};

Pixels stb_pixels(const Bytes& png) {
    Pixels p;
    int n = 0;
    stbi_us* data = stbi_load_16_from_memory(png.data(), int(png.size()), &p.w, &p.h, &n, 4);
    if (!data) return p;
    p.rgba.assign(data, data + size_t(p.w) * p.h * 4);
    stbi_image_free(data);
    p.ok = true;
    return p;
}

uint8_t colour_type(const Bytes& png) {
    return png[25];
}
uint8_t bit_depth(const Bytes& png) {
    return png[24];
}
uint8_t interlace(const Bytes& png) {
    return png[28];
}

std::vector<std::string> chunk_types(const Bytes& png) {
    std::vector<std::string> types;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                             uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        types.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        pos += 12 + size_t(len);
    }
    return types;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Checks what must hold for every optimiser output: never larger, the same
// pixels, no interlacing, and a second pass leaves it byte-identical.
Bytes optimise_and_check(const Bytes& input) {
    const Pixels before = stb_pixels(input);
    EXPECT_TRUE(before.ok) << "the crafted input itself must be valid";
    Bytes out = orv::optimize_png(input);
    EXPECT_LE(out.size(), input.size());
    const Pixels after = stb_pixels(out);
    EXPECT_TRUE(after.ok);
    EXPECT_EQ(after.w, before.w);
    EXPECT_EQ(after.h, before.h);
    EXPECT_TRUE(after.rgba == before.rgba) << "pixels changed";
    EXPECT_EQ(interlace(out), 0);
    EXPECT_EQ(orv::optimize_png(out), out) << "an optimised file must come back unchanged";
    return out;
}

struct ReductionCase {
    const char* name;
    Crafted input;
    std::vector<uint8_t> allowed_types;
    uint8_t max_depth;
};

std::vector<ReductionCase> reduction_cases() {
    std::vector<ReductionCase> cases;
    const uint32_t w = 61, h = 23;
    // Grey pixels stored as RGB, four levels with one far more common than
    // the others: two bits a pixel beat one byte a pixel.
    {
        Crafted c{200, 100, 8, 2};
        c.raw = rows(100, 200 * 3, [](size_t i, uint32_t y) {
            const uint8_t n = noise(i / 3, y, 0);
            return uint8_t(n < 180 ? 255 : 85 * (n % 3));
        });
        cases.push_back({"grey RGB with four levels", c, {0, 3}, 2});
    }
    // A smooth grey ramp stored as RGBA, all opaque: one 8-bit channel.
    {
        Crafted c{300, 7, 8, 6};
        c.raw = rows(7, 300 * 4,
                     [](size_t i, uint32_t) { return i % 4 == 3 ? 255 : uint8_t((i / 4 + 3) % 256); });
        cases.push_back({"grey ramp as RGBA", c, {0, 3}, 8});
    }
    // Five colours in RGB: an indexed image of four bits.
    {
        Crafted c{200, 100, 8, 2};
        const uint8_t pal[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}, {200, 100, 50}};
        c.raw = rows(100, 200 * 3, [&](size_t i, uint32_t y) {
            const uint8_t n = noise(i / 3, y, 0);
            return pal[n < 160 ? 0 : n % 5][i % 3];
        });
        cases.push_back({"five colours", c, {3}, 4});
    }
    // Many colours, RGBA with alpha all 255: RGB.
    {
        Crafted c{w, h, 8, 6};
        c.raw = rows(h, w * 4,
                     [](size_t i, uint32_t y) { return i % 4 == 3 ? uint8_t(255) : noise(i / 4, y, i % 4); });
        cases.push_back({"RGBA with opaque alpha", c, {2}, 8});
    }
    // 16-bit samples whose two bytes are equal: 8 bits.
    {
        Crafted c{w, h, 16, 2};
        c.raw = rows(h, w * 6, [](size_t i, uint32_t y) { return noise(i / 6, y, i / 2 % 3); });
        cases.push_back({"16-bit that is really 8-bit", c, {2}, 8});
    }
    // Real 16-bit data (a smooth ramp that needs every bit) stays 16-bit.
    {
        Crafted c{w, h, 16, 2};
        c.raw = rows(h, w * 6, [](size_t i, uint32_t y) {
            const uint16_t v = uint16_t((i / 6) * 257 + y * 1031 + (i / 2 % 3) * 5000 + 1);
            return i % 2 ? uint8_t(v) : uint8_t(v >> 8);
        });
        cases.push_back({"true 16-bit", c, {2}, 16});
    }
    // An indexed image with unused and repeated palette entries and 8-bit
    // indices: three colours in use, so two bits.
    {
        Crafted c{w, h, 8, 3};
        c.plte = {1, 2, 3, 50, 60, 70, 1, 2, 3, 9, 9, 9, 200, 0, 0, 77, 77, 77};
        c.raw = rows(h, w, [](size_t i, uint32_t y) { return uint8_t(std::array{0, 2, 3, 4}[(i + y) % 4]); });
        cases.push_back({"palette with unused and repeated entries", c, {3}, 2});
    }
    // Interlaced input is decoded and written without interlacing.
    {
        Crafted c{w, h, 8, 2, 1};
        Bytes raw;
        constexpr uint32_t x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
        constexpr uint32_t dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            const uint32_t pw = w > x0[p] ? (w - x0[p] + dx[p] - 1) / dx[p] : 0;
            const uint32_t ph = h > y0[p] ? (h - y0[p] + dy[p] - 1) / dy[p] : 0;
            if (!pw || !ph) continue;
            const Bytes r = rows(ph, pw * 3, [&, p](size_t i, uint32_t y) {
                const uint32_t px = x0[p] + uint32_t(i / 3) * dx[p], py = y0[p] + y * dy[p];
                return uint8_t(px * 3 + py * 5 + (i % 3) * 40);
            });
            raw.insert(raw.end(), r.begin(), r.end());
        }
        c.raw = raw;
        cases.push_back({"interlaced RGB", c, {2, 3}, 8});
    }
    // Few colours with transparency: indexed with tRNS.
    {
        Crafted c{200, 50, 8, 6};
        c.raw = rows(50, 200 * 4, [](size_t i, uint32_t y) {
            const size_t x = i / 4;
            if (i % 4 == 3) return uint8_t(x < 20 ? 0 : x < 40 ? 128 : 255);
            return uint8_t(((x / 20) * 90 + y % 2 * 20 + i % 4 * 30) & 0xFF);
        });
        cases.push_back({"translucent few colours", c, {3}, 8});
    }
    // Grey with alpha stored as RGBA.
    {
        Crafted c{300, 5, 8, 6};
        c.raw = rows(5, 300 * 4, [](size_t i, uint32_t y) {
            return i % 4 == 3 ? uint8_t(i / 4 + y) : uint8_t((i / 4) * 3 % 256);
        });
        cases.push_back({"grey with alpha", c, {4}, 8});
    }
    return cases;
}

TEST(PngOptimizer, ReductionsKeepEveryPixel) {
    for (const ReductionCase& c : reduction_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes input = build(c.input);
        const Bytes out = optimise_and_check(input);
        EXPECT_LT(out.size(), input.size());
        EXPECT_NE(std::find(c.allowed_types.begin(), c.allowed_types.end(), colour_type(out)),
                  c.allowed_types.end())
            << "colour type " << int(colour_type(out));
        EXPECT_LE(bit_depth(out), c.max_depth);
    }
}

TEST(PngOptimizer, UnusedAndRepeatedPaletteEntriesAreDropped) {
    Crafted c{40, 10, 8, 3};
    c.plte = {1, 2, 3, 50, 60, 70, 1, 2, 3, 9, 9, 9, 200, 0, 0, 77, 77, 77};
    c.raw =
        rows(10, 40, [](size_t i, uint32_t) { return uint8_t(i % 2 ? 0 : 2); });  // entries 0 and 2 are equal
    const Bytes out = optimise_and_check(build(c));
    ASSERT_EQ(colour_type(out), 3);
    // One colour: the PLTE holds a single entry.
    const auto types = chunk_types(out);
    size_t pos = 8;
    for (const auto& t : types) {
        const uint32_t len = uint32_t(out[pos]) << 24 | uint32_t(out[pos + 1]) << 16 |
                             uint32_t(out[pos + 2]) << 8 | out[pos + 3];
        if (t == "PLTE") EXPECT_EQ(len, 3u);
        pos += 12 + len;
    }
    EXPECT_EQ(bit_depth(out), 1);
}

TEST(PngOptimizer, StripsChunksThatDoNotAffectRendering) {
    Crafted c{64, 16, 8, 2};
    c.raw = rows(16, 64 * 3, [](size_t i, uint32_t y) { return uint8_t(i * 5 + y * 9); });
    c.extra = {{"gAMA", {0, 0, 0xB1, 0x8F}},
               {"sRGB", {0}},
               {"tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'}},
               {"tIME", {0x07, 0xE9, 1, 2, 3, 4, 5}},
               {"prVt", {1, 2, 3}}};
    const Bytes out = optimise_and_check(build(c));
    const auto types = chunk_types(out);
    EXPECT_TRUE(contains(types, "gAMA"));
    EXPECT_TRUE(contains(types, "sRGB"));
    EXPECT_FALSE(contains(types, "tEXt"));
    EXPECT_FALSE(contains(types, "tIME"));
    EXPECT_FALSE(contains(types, "prVt"));
}

TEST(PngOptimizer, AColourProfileKeepsGreyPixelsInColour) {
    // A colour ICC profile is only valid in a colour image, so grey pixels
    // under it must not become a greyscale PNG.
    Crafted c{300, 4, 8, 2};
    c.raw = rows(4, 300 * 3, [](size_t i, uint32_t) { return uint8_t(i / 3 % 256); });
    Bytes iccp = {'p', 0, 0};
    const Bytes profile = zlib(Bytes(40, 7));
    iccp.insert(iccp.end(), profile.begin(), profile.end());
    c.extra = {{"iCCP", iccp}};
    const Bytes out = optimise_and_check(build(c));
    EXPECT_TRUE(contains(chunk_types(out), "iCCP"));
    EXPECT_NE(colour_type(out), 0);
    EXPECT_NE(colour_type(out), 4);
}

TEST(PngOptimizer, ColourKeyTransparencyIsHonoured) {
    Crafted c{64, 8, 8, 2};
    c.raw = rows(8, 64 * 3, [](size_t i, uint32_t y) { return uint8_t((i / 3 + y) % 3 * 100); });
    c.trns = {0, 100, 0, 100, 0, 100};  // the colour 100,100,100 is transparent
    const Bytes out = optimise_and_check(build(c));
    const Pixels p = stb_pixels(out);
    bool saw_transparent = false;
    for (size_t i = 0; i < p.rgba.size(); i += 4) saw_transparent |= p.rgba[i + 3] == 0;
    EXPECT_TRUE(saw_transparent);
}

TEST(PngOptimizer, AlreadyOptimalInputComesBackByteIdentical) {
    // A single-colour 1x1 grey image cannot get smaller than this.
    Crafted c{1, 1, 1, 0};
    c.raw = {0, 0};
    const Bytes tiny = build(c);
    const Bytes once = orv::optimize_png(tiny);
    EXPECT_EQ(orv::optimize_png(once), once);

    // The encoders' own output, optimised once, is a fixed point too.
    const uint32_t w = 120, h = 40;
    Bytes rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 131 % 251);
    auto png = orv::encode_rgb_png(w, h, rgb);
    ASSERT_TRUE(png);
    const Bytes optimised = optimise_and_check(*png);
    EXPECT_EQ(orv::optimize_png(optimised), optimised);
}

Bytes valid_sample() {
    Crafted c{33, 9, 8, 2};
    c.raw = rows(9, 33 * 3, [](size_t i, uint32_t y) { return uint8_t(i * 3 + y); });
    return build(c);
}

TEST(PngOptimizer, UnreadableInputComesBackUnchanged) {
    std::vector<std::pair<std::string, Bytes>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"garbage", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', 0, 1, 2}});
    std::mt19937 rng(3);
    Bytes noise(4096);
    for (auto& b : noise) b = uint8_t(rng());
    cases.push_back({"noise", noise});
    Bytes signature_then_noise = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    signature_then_noise.insert(signature_then_noise.end(), noise.begin(), noise.end());
    cases.push_back({"signature then noise", signature_then_noise});

    const Bytes good = valid_sample();
    for (size_t cut :
         {size_t(7), size_t(8), size_t(20), size_t(33), good.size() / 2, good.size() - 12, good.size() - 1})
        cases.push_back({"truncated at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut)});

    Bytes bad_crc = good;
    bad_crc[45] ^= 0x40;  // inside the IDAT data
    cases.push_back({"bad CRC", bad_crc});

    for (auto [w, h] : {std::pair{100000u, 100000u}, std::pair{0x7FFFFFFFu, 0x7FFFFFFFu}, std::pair{0u, 10u},
                        std::pair{0x80000000u, 1u}}) {
        Bytes big = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        chunk(big, "IHDR", ihdr(w, h, 8, 6, 0));
        chunk(big, "IDAT", zlib(Bytes(1000, 0)));
        chunk(big, "IEND", {});
        cases.push_back({"dimensions " + std::to_string(w) + "x" + std::to_string(h), big});
    }
    // Dimensions within the limit but far more than the stream can hold.
    {
        Bytes big = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        chunk(big, "IHDR", ihdr(8000, 8000, 16, 6, 0));
        chunk(big, "IDAT", zlib(Bytes(100, 0)));
        chunk(big, "IEND", {});
        cases.push_back({"stream too short for its dimensions", big});
    }
    {
        Crafted c{4, 4, 8, 3};
        c.plte = {1, 2, 3, 4, 5, 6};
        c.raw = rows(4, 4, [](size_t i, uint32_t) { return uint8_t(i == 3 ? 5 : 0); });
        cases.push_back({"palette index out of range", build(c)});
    }
    {
        Crafted c{4, 4, 8, 2};
        c.raw = rows(4, 12, [](size_t, uint32_t) { return uint8_t(1); });
        c.raw[0] = 9;
        cases.push_back({"unknown filter type", build(c)});
    }
    {
        Crafted c{4, 4, 8, 2};
        c.raw = rows(4, 12, [](size_t, uint32_t) { return uint8_t(1); });
        c.extra = {{"ZZZZ", {1}}};
        cases.push_back({"unknown critical chunk", build(c)});
    }
    {
        Crafted c{4, 4, 8, 2};
        c.raw = rows(4, 12, [](size_t, uint32_t) { return uint8_t(1); });
        c.extra = {{"acTL", {0, 0, 0, 1, 0, 0, 0, 0}}};
        cases.push_back({"animated", build(c)});
    }
    {
        Crafted c{4, 4, 8, 2};
        c.raw = rows(5, 12, [](size_t, uint32_t) { return uint8_t(1); });  // one row too many
        cases.push_back({"overlong image data", build(c)});
    }
    {
        Bytes no_end = good;
        no_end.resize(no_end.size() - 12);
        cases.push_back({"no IEND", no_end});
    }

    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(orv::optimize_png(input), input);
    }
}

}  // namespace

namespace {

// Large enough for the banded trials and the final compression in pieces.
TEST(PngOptimizer, LargeImagesSurviveTheParallelPaths) {
    const uint32_t w = 1400, h = 700;
    Crafted c{w, h, 8, 2};
    c.raw = rows(h, size_t(w) * 3, [](size_t i, uint32_t y) {
        const size_t x = i / 3;
        if ((y / 9) % 3 == 0 && (x * 5 + y) % 13 < 5) return uint8_t(20);  // text
        if (y > 600) return noise(x, y, i % 3);                            // a photo strip
        return uint8_t(x < 200 ? 230 : 250 - (i % 3) * 4);
    });
    const Bytes input = build(c);
    const Bytes out = optimise_and_check(input);
    EXPECT_LT(out.size(), input.size());
}

Bytes inflate(const Bytes& stream, size_t size) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes out(size);
    size_t actual = 0;
    const auto result =
        libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &actual);
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) return {};
    out.resize(actual);
    return out;
}

// The pieces are joined into one zlib stream that an ordinary inflater reads
// whole, whatever kind of block each piece ends with and at whatever bit.
TEST(PngDeflate, PiecesJoinIntoOneValidStream) {
    struct Case {
        const char* name;
        size_t size;
        int level;
        size_t pieces;
        int kind;  // 0 text-like, 1 incompressible, 2 runs of one byte
    };
    const Case cases[] = {
        {"text, level 11, 4 pieces", 3u << 20, 11, 4, 0},
        {"noise, level 11, 3 pieces (stored blocks)", (3u << 20) + 7, 11, 3, 1},
        {"runs, level 5, 5 pieces", (5u << 20) + 123, 5, 5, 2},
        {"mixed, level 1, 7 pieces", (4u << 20) + 1, 1, 7, 0},
        {"too small to split", 1000, 11, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data(c.size);
        for (size_t i = 0; i < data.size(); ++i) {
            switch (c.kind) {
                case 0:
                    data[i] = " etaoinshrdlu\n"[(i * 7 + i / 13) % 14];
                    break;
                case 1:
                    data[i] = noise(i, uint32_t(i >> 20), 1);
                    break;
                default:
                    data[i] = uint8_t(i / 100000);
                    break;
            }
        }
        auto stream = orv::png_detail::zlib_compress_parallel(data, c.level, c.pieces);
        ASSERT_TRUE(stream);
        EXPECT_TRUE(inflate(*stream, data.size()) == data);
        // Each join leaves an empty stored block (LEN 0, NLEN 0xFFFF), so a
        // stream that fell back to one piece would show none.
        if (c.size >= (1u << 20)) {
            size_t joins = 0;
            for (size_t i = 0; i + 4 <= stream->size(); ++i)
                joins += std::memcmp(stream->data() + i, "\x00\x00\xff\xff", 4) == 0;
            EXPECT_GE(joins, c.pieces - 1);
        }
    }
}

}  // namespace
