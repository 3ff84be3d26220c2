// The recorder's frame encoder. A frame file is read back once (by ffmpeg or
// the GIF route) and then deleted, so the cheapest lossless encoding wins:
// one filter for every row instead of trying all five per row, DEFLATE at
// the fastest level, and no buffer allocated or cleared per frame.
#include <libdeflate.h>

#include <cstring>
#include <new>
#include <string>

#include "png/png.h"

namespace orv {
namespace {

constexpr int FASTEST_LEVEL = 1;
constexpr uint32_t MAX_CHUNK = 0x7FFFFFFFu;
constexpr uint8_t SUB_FILTER = 1;
constexpr unsigned RGBA_BYTES = 4;

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, IHDR (length, type, 13 bytes, CRC), IDAT's length and type.
constexpr size_t IDAT_DATA_AT = 8 + 25 + 8;
constexpr size_t TRAILER = 4 + 12;  // IDAT's CRC, IEND

void put_u32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// Length, type and data are in place at `chunk`; appends the CRC.
void close_chunk(uint8_t* chunk, uint32_t length) {
    put_u32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, 4 + size_t{length}));
}

void sub_filter_rows(const uint8_t* rgba, uint32_t height, size_t stride, uint8_t* out) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgba + y * stride;
        uint8_t* dest = out + y * (stride + 1);
        dest[0] = SUB_FILTER;
        std::memcpy(dest + 1, row, RGBA_BYTES);
        for (size_t i = RGBA_BYTES; i < stride; ++i)
            dest[1 + i] = static_cast<uint8_t>(row[i] - row[i - RGBA_BYTES]);
    }
}

}  // namespace

struct FramePngEncoder::Compressor {
    libdeflate_compressor* handle = libdeflate_alloc_compressor(FASTEST_LEVEL);
    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        if (handle) libdeflate_free_compressor(handle);
    }
};

FramePngEncoder::FramePngEncoder() = default;
FramePngEncoder::~FramePngEncoder() = default;

Result<std::span<const uint8_t>> FramePngEncoder::encode(uint32_t width, uint32_t height,
                                                         std::span<const uint8_t> rgba) {
    if (Status layout = png_detail::check_image_layout(width, height, rgba.size(), RGBA_BYTES); !layout)
        return std::move(layout).error();
    try {
        if (!compressor_) compressor_ = std::make_unique<Compressor>();
        if (!compressor_->handle) {
            compressor_.reset();
            return AppError("cannot allocate the DEFLATE compressor");
        }
        const size_t stride = size_t{width} * RGBA_BYTES;
        const size_t filtered_size = (stride + 1) * height;
        if (filtered_.size() < filtered_size) filtered_.resize(filtered_size);
        sub_filter_rows(rgba.data(), height, stride, filtered_.data());

        const size_t bound = libdeflate_zlib_compress_bound(compressor_->handle, filtered_size);
        const size_t needed = IDAT_DATA_AT + bound + TRAILER;
        if (file_capacity_ < needed) {
            file_.reset();
            file_capacity_ = 0;
            file_.reset(new uint8_t[needed]);
            file_capacity_ = needed;
        }
        uint8_t* out = file_.get();
        const size_t stream_size = libdeflate_zlib_compress(compressor_->handle, filtered_.data(),
                                                            filtered_size, out + IDAT_DATA_AT, bound);
        if (stream_size == 0) return AppError("DEFLATE compression failed");
        if (stream_size > MAX_CHUNK) return AppError("compressed image too large for one PNG chunk");

        std::memcpy(out, SIGNATURE, sizeof SIGNATURE);
        uint8_t* ihdr = out + 8;
        put_u32(ihdr, 13);
        std::memcpy(ihdr + 4, "IHDR", 4);
        put_u32(ihdr + 8, width);
        put_u32(ihdr + 12, height);
        ihdr[16] = 8;  // bit depth
        ihdr[17] = static_cast<uint8_t>(png_detail::ColorType::Rgba);
        ihdr[18] = 0;  // compression: DEFLATE
        ihdr[19] = 0;  // filter method 0
        ihdr[20] = 0;  // no interlacing
        close_chunk(ihdr, 13);

        uint8_t* idat = out + 8 + 25;
        const auto idat_length = static_cast<uint32_t>(stream_size);
        put_u32(idat, idat_length);
        std::memcpy(idat + 4, "IDAT", 4);
        close_chunk(idat, idat_length);

        uint8_t* iend = idat + 12 + stream_size;
        put_u32(iend, 0);
        std::memcpy(iend + 4, "IEND", 4);
        close_chunk(iend, 0);
        return std::span<const uint8_t>(out, static_cast<size_t>(iend + 12 - out));
    } catch (const std::bad_alloc&) {
        return AppError("out of memory");
    }
}

Result<std::vector<uint8_t>> encode_rgba_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
    FramePngEncoder encoder;
    auto png = encoder.encode(width, height, rgba);
    if (!png) return std::move(png).error();
    return std::vector<uint8_t>(png->begin(), png->end());
}

}  // namespace orv
