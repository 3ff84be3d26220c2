// PNG encoding for screenshots and recorder frames, and the lossless PNG
// optimiser that every screenshot passes through. Portable: no Windows calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/app_error.h"

namespace orv {

// Reduces an RGBA image (width × height × 4 bytes, rows top-down) to at most
// 256 dithered colours and writes it as an indexed PNG, then optimises it.
// Fails with the quantiser's own message when no palette reaches the minimum
// quality; there is no fallback to a true-colour image.
Result<std::vector<uint8_t>> encode_palette_png(uint32_t width, uint32_t height,
                                                std::span<const uint8_t> rgba);

// The lossless true-colour PNG (8-bit RGB, adaptive row filters, fast
// compression) from width × height × 3 bytes, before optimisation.
Result<std::vector<uint8_t>> encode_rgb_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgb);

// An 8-bit RGBA PNG written quickly (the recorder's frame files), as
// FramePngEncoder writes it.
Result<std::vector<uint8_t>> encode_rgba_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

// Writes the recorder's frame files: 8-bit RGBA, every row with the Sub
// filter, DEFLATE at the fastest level. The frames only have to be lossless
// and cheap (ffmpeg and the GIF route read them back), not small. Keeps its
// compressor and buffers from one frame to the next; one per thread.
class FramePngEncoder {
public:
    FramePngEncoder();
    ~FramePngEncoder();
    FramePngEncoder(const FramePngEncoder&) = delete;
    FramePngEncoder& operator=(const FramePngEncoder&) = delete;

    // The PNG file's bytes from width × height × 4 bytes of RGBA, rows
    // top-down; they stay valid until the next call.
    Result<std::span<const uint8_t>> encode(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

private:
    struct Compressor;
    std::unique_ptr<Compressor> compressor_;
    std::vector<uint8_t> filtered_;
    // Sized to the compression bound but not zero-filled: only the pages the
    // compressed image reaches are ever touched.
    std::unique_ptr<uint8_t[]> file_;
    size_t file_capacity_ = 0;
};

// Rewrites a PNG losslessly as small as it can. Never fails: input that it
// cannot read or improve comes back unchanged, and the result is never larger
// than the input.
std::vector<uint8_t> optimize_png(std::span<const uint8_t> png);

// The pieces the encoders and the optimiser share. Not for other modules.
namespace png_detail {

// The largest image the optimiser decodes: about 8192 × 8192 pixels. Larger
// dimensions are refused before anything is allocated.
inline constexpr uint64_t MAX_DECODE_PIXELS = uint64_t{1} << 26;

enum class ColorType : uint8_t { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, Rgba = 6 };

struct Header {
    uint32_t width = 0, height = 0;
    uint8_t bit_depth = 8;
    ColorType color_type = ColorType::Rgb;
    bool interlaced = false;
};

// Width and height within PNG's limits (1 to 2^31 - 1).
bool valid_dimensions(uint32_t width, uint32_t height);
inline constexpr const char* DIMENSIONS_ERROR = "image width and height must be between 1 and 2147483647";
// Valid dimensions, and `bytes` exactly width × height × bytes_per_pixel.
Status check_image_layout(uint32_t width, uint32_t height, uint64_t bytes, unsigned bytes_per_pixel);

unsigned channels(ColorType type);
// Bytes of one unfiltered row without its filter byte.
uint64_t row_bytes(uint32_t width, const Header& header);
// The distance the filters reach back: bytes per pixel, at least 1.
unsigned filter_distance(const Header& header);

// A chunk copied through the optimiser unchanged.
struct Chunk {
    std::string type;  // four letters
    std::vector<uint8_t> data;
};

// An image as the optimiser sees it: every pixel as red, green, blue, alpha,
// 8 bits a sample (rgba8) or 16 bits a sample (rgba16) when the file held
// 16-bit samples. The chunks that affect rendering come along.
struct DecodedImage {
    uint32_t width = 0, height = 0;
    bool sixteen_bit = false;
    std::vector<uint8_t> rgba8;
    std::vector<uint16_t> rgba16;
    // The input's palette in its order, when the input was indexed: one of the
    // orders the optimiser tries.
    std::vector<uint32_t> source_palette;     // each entry r | g << 8 | b << 16 | a << 24
    bool has_icc_profile_for_colour = false;  // an iCCP with a colour profile forbids greyscale
    std::vector<Chunk> kept_chunks;
};

// Decodes a PNG for the optimiser; any defect gives an error.
Result<DecodedImage> decode_png(std::span<const uint8_t> png);

// Filter type 0..4 of one row: out receives the filtered bytes.
void filter_row(uint8_t type, const uint8_t* row, const uint8_t* prior, size_t length, unsigned distance,
                uint8_t* out);

// Assembles a PNG file: signature, IHDR, the extra chunks, PLTE and tRNS when
// given, one IDAT with the zlib stream, IEND.
std::vector<uint8_t> assemble_png(const Header& header, const std::vector<Chunk>& extra_chunks,
                                  std::span<const uint8_t> plte, std::span<const uint8_t> trns,
                                  std::span<const uint8_t> zlib_stream);

// The palette PNG before optimisation: IHDR (indexed, 8 bits), PLTE as
// given, tRNS with every alpha only when one is below 255, the indices with
// the Sub filter on every row at the fast level, IEND.
Result<std::vector<uint8_t>> write_indexed_png(uint32_t width, uint32_t height, std::span<const uint8_t> plte,
                                               std::span<const uint8_t> alphas,
                                               std::span<const uint8_t> indices);

// Compresses with libdeflate at the given level (1..12) in the zlib format.
Result<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level);

// The same on up to `pieces` threads: the data is cut into pieces that are
// compressed apart and joined into one zlib stream.
Result<std::vector<uint8_t>> zlib_compress_parallel(std::span<const uint8_t> data, int level, size_t pieces);

// Runs fn(0) .. fn(count - 1) on up to max_threads threads (0: one per
// core); a job that throws leaves its result empty.
void parallel_for(size_t count, const std::function<void(size_t)>& fn, size_t max_threads = 0);

}  // namespace png_detail
}  // namespace orv
