// The PNG writer: chunks, row filters, zlib streams by libdeflate, and the
// true-colour encoders.
#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "png/png.h"

namespace orv {
namespace png_detail {
namespace {

// The encoders' fast setting: the optimiser recompresses screenshots anyway.
constexpr int FAST_LEVEL = 1;

// These bytes stand outside the chunk structure, with no length or CRC, so assemble_png starts its
// output with them directly.
constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG integers are big-endian, whatever the machine's own order: 258 is appended as 0, 0, 1, 2.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Appends length, type, data and CRC. type must have at least four characters, and data must not
// point into out, which may reallocate while growing.
void put_chunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    // An offset rather than a pointer, since the inserts can move the buffer. The CRC covers type
    // and data but not the length, so it starts here; for the empty IEND it runs over 4 bytes.
    const size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, libdeflate_crc32(0, out.data() + type_at, 4 + data.size()));
}

// Picks whichever of left (a), above (b) and corner (c) lies nearest to a + b - c. For 10, 20 and
// 12 the estimate is 18, the distances are 8, 2 and 6, and 20 is returned. Ties must go to a, then
// b, then c, because a decoder repeats the same choice to undo the filter.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    // Worked out in int, as the estimate runs from -255 to 510 and would wrap in a byte.
    const int p = int{a} + int{b} - int{c};
    const int pa = std::abs(p - int{a});
    const int pb = std::abs(p - int{b});
    const int pc = std::abs(p - int{c});
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};

// The classic adaptive choice: per row the filter whose output, read as
// signed bytes, has the smallest sum of magnitudes.
std::vector<uint8_t> filter_adaptive(std::span<const uint8_t> raw, uint32_t height, size_t stride,
                                     unsigned distance) {
    std::vector<uint8_t> out((stride + 1) * height);
    std::vector<uint8_t> trial(stride);
    // Stands in for the missing row above the first one, which PNG filters treat as all zeros.
    const std::vector<uint8_t> zero_row(stride, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = raw.data() + y * stride;
        const uint8_t* prior = y == 0 ? zero_row.data() : row - stride;
        uint8_t* dest = out.data() + y * (stride + 1);
        uint64_t best_sum = UINT64_MAX;
        for (uint8_t type = 0; type < 5; ++type) {
            filter_row(type, row, prior, stride, distance, trial.data());
            uint64_t sum = 0;
            for (size_t i = 0; i < stride; ++i) {
                const uint8_t v = trial[i];
                // A byte counts by its distance from zero in either direction: 3 adds 3, and 250,
                // which is -6, adds 6.
                sum += v < 128 ? v : 256 - v;
            }
            // The strict comparison keeps the lower filter type on a tie. Type 0 beats the
            // starting maximum, so dest is filled for every row.
            if (sum < best_sum) {
                best_sum = sum;
                dest[0] = type;
                std::memcpy(dest + 1, trial.data(), stride);
            }
        }
    }
    return out;
}

// Shared path for 8-bit images without a palette. At one byte per sample, the channel count serves
// as bytes per pixel and as filter distance alike.
Result<std::vector<uint8_t>> encode_true_colour(uint32_t width, uint32_t height,
                                                std::span<const uint8_t> pixels, ColorType type) {
    const unsigned ch = channels(type);
    // Must come before filtering, which reads height x stride bytes without checking the span's
    // size.
    if (Status layout = check_image_layout(width, height, pixels.size(), ch); !layout)
        return std::move(layout).error();
    try {
        const Header header{width, height, 8, type, false};
        const auto filtered = filter_adaptive(pixels, height, size_t{width} * ch, ch);
        auto stream = zlib_compress(filtered, FAST_LEVEL);
        if (!stream) return std::move(stream).error();
        return assemble_png(header, {}, {}, {}, *stream);
    } catch (const std::bad_alloc&) {
        return AppError("out of memory");
    }
}

}  // namespace

bool valid_dimensions(uint32_t width, uint32_t height) {
    constexpr uint32_t max_dimension = 0x7FFFFFFFu;  // PNG's own limit
    return width != 0 && height != 0 && width <= max_dimension && height <= max_dimension;
}

Status check_image_layout(uint32_t width, uint32_t height, uint64_t bytes, unsigned bytes_per_pixel) {
    if (!valid_dimensions(width, height)) return AppError(DIMENSIONS_ERROR);
    // Cannot overflow for up to 4 bytes per pixel: even two sides of 2^31 - 1 give a product just
    // under 2^64.
    const uint64_t expected = uint64_t{width} * height * bytes_per_pixel;
    if (bytes != expected)
        return AppError("pixel data holds " + std::to_string(bytes) + " bytes, expected " +
                        std::to_string(expected));
    return {};
}

unsigned channels(ColorType type) {
    switch (type) {
        case ColorType::Grey:
            return 1;
        case ColorType::Rgb:
            return 3;
        case ColorType::Indexed:
            return 1;
        case ColorType::GreyAlpha:
            return 2;
        case ColorType::Rgba:
            return 4;
    }
    // Reached only by a value outside the enumerators.
    return 0;
}

uint64_t row_bytes(uint32_t width, const Header& header) {
    // Rounds up to whole bytes: 5 indexed pixels at 2 bits are 10 bits, and (10 + 7) / 8 gives 2
    // bytes.
    return (uint64_t{width} * channels(header.color_type) * header.bit_depth + 7) / 8;
}

unsigned filter_distance(const Header& header) {
    const unsigned bits = channels(header.color_type) * header.bit_depth;
    // 16-bit RGB gives 48 / 8 = 6, while 1-bit grey gives 1, so packed pixels are filtered against
    // the byte before.
    return bits < 8 ? 1 : bits / 8;
}

// Differences wrap modulo 256, so 3 - 5 is stored as 254. row must hold unfiltered bytes and out
// must not overlap it, because later positions still read earlier ones. Types 2 and up also read
// length bytes of prior; 0 and 1 ignore it.
void filter_row(uint8_t type, const uint8_t* row, const uint8_t* prior, size_t length, unsigned distance,
                uint8_t* out) {
    switch (type) {
        case 0:
            std::memcpy(out, row, length);
            return;
        case 1:
            // The first distance bytes have no left neighbour and are stored as they are.
            for (size_t i = 0; i < length; ++i)
                out[i] = static_cast<uint8_t>(row[i] - (i >= distance ? row[i - distance] : 0));
            return;
        case 2:
            for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(row[i] - prior[i]);
            return;
        case 3:
            for (size_t i = 0; i < length; ++i) {
                const unsigned left = i >= distance ? row[i - distance] : 0;
                // The sum stays in unsigned so that its ninth bit survives: left 201 and above 100
                // average to 150, not 22.
                out[i] = static_cast<uint8_t>(row[i] - ((left + prior[i]) >> 1));
            }
            return;
        default:
            for (size_t i = 0; i < length; ++i) {
                const uint8_t left = i >= distance ? row[i - distance] : 0;
                const uint8_t corner = i >= distance ? prior[i - distance] : 0;
                out[i] = static_cast<uint8_t>(row[i] - paeth(left, prior[i], corner));
            }
            return;
    }
}

Result<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return AppError("cannot allocate the DEFLATE compressor");
    // Sized to the worst case for this input, so the output fits even when the data does not
    // shrink; the resize below then trims it to the bytes written.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), data.size()));
    const size_t written =
        libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
    if (written == 0) return AppError("DEFLATE compression failed");
    out.resize(written);
    return out;
}

std::vector<uint8_t> assemble_png(const Header& header, const std::vector<Chunk>& extra_chunks,
                                  std::span<const uint8_t> plte, std::span<const uint8_t> trns,
                                  std::span<const uint8_t> zlib_stream) {
    std::vector<uint8_t> out(std::begin(SIGNATURE), std::end(SIGNATURE));
    // The fixed parts need 81 bytes: signature 8, IHDR 25, and 12 of framing for each of PLTE,
    // tRNS, IDAT and IEND. Extra chunks may make the vector grow further.
    out.reserve(zlib_stream.size() + plte.size() + trns.size() + 128);
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, header.width);
    put_u32(ihdr, header.height);
    ihdr.push_back(header.bit_depth);
    ihdr.push_back(static_cast<uint8_t>(header.color_type));
    ihdr.push_back(0);  // compression: DEFLATE
    ihdr.push_back(0);  // filter method 0
    ihdr.push_back(header.interlaced ? 1 : 0);
    put_chunk(out, "IHDR", ihdr);
    // Extra chunks land between IHDR and PLTE, where PNG requires colour information such as iCCP
    // to stand. PLTE must in turn precede tRNS, and both must precede IDAT.
    for (const auto& chunk : extra_chunks) put_chunk(out, chunk.type.c_str(), chunk.data);
    if (!plte.empty()) put_chunk(out, "PLTE", plte);
    if (!trns.empty()) put_chunk(out, "tRNS", trns);
    put_chunk(out, "IDAT", zlib_stream);
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace png_detail

// Expects 3 bytes per pixel, so a 2 x 3 image must bring exactly 18; any other size returns an
// error.
Result<std::vector<uint8_t>> encode_rgb_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
    return png_detail::encode_true_colour(width, height, rgb, png_detail::ColorType::Rgb);
}

}  // namespace orv
