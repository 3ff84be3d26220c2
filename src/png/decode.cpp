// The optimiser's PNG reader. Strict: a bad CRC, a missing or misplaced
// critical chunk, an unknown critical chunk, a short or overlong image stream
// or a palette index out of range all make it give up, and the optimiser then
// returns its input untouched.
#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "png/png.h"

namespace orv::png_detail {
namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// DEFLATE cannot expand data by more than 1032 to 1: a smaller stream than
// that for the claimed size cannot be valid, so nothing is allocated for it.
constexpr uint64_t MAX_DEFLATE_RATIO = 1032;

uint32_t get_u32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Colour-space chunks that change how the pixels look, and the physical pixel
// size; every other ancillary chunk (text, time, background, histogram,
// significant bits, suggested palettes, Exif, unknown private chunks) is dropped.
bool affects_rendering(std::string_view type) {
    return type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP" || type == "cICP" ||
           type == "mDCv" || type == "cLLi" || type == "pHYs";
}

bool valid_depth(ColorType type, uint8_t depth) {
    switch (type) {
        case ColorType::Grey:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case ColorType::Indexed:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case ColorType::Rgb:
        case ColorType::GreyAlpha:
        case ColorType::Rgba:
            return depth == 8 || depth == 16;
    }
    return false;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int{a} + int{b} - int{c};
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

bool unfilter_row(uint8_t type, uint8_t* row, const uint8_t* prior, size_t length, unsigned distance) {
    switch (type) {
        case 0:
            return true;
        case 1:
            for (size_t i = distance; i < length; ++i) row[i] += row[i - distance];
            return true;
        case 2:
            for (size_t i = 0; i < length; ++i) row[i] += prior[i];
            return true;
        case 3:
            for (size_t i = 0; i < length; ++i) {
                const unsigned left = i >= distance ? row[i - distance] : 0;
                row[i] += static_cast<uint8_t>((left + prior[i]) >> 1);
            }
            return true;
        case 4:
            for (size_t i = 0; i < length; ++i) {
                const uint8_t left = i >= distance ? row[i - distance] : 0;
                const uint8_t corner = i >= distance ? prior[i - distance] : 0;
                row[i] += paeth(left, prior[i], corner);
            }
            return true;
        default:
            return false;
    }
}

struct Transparency {
    bool present = false;
    uint16_t key[3] = {0, 0, 0};  // grey in key[0], or red, green, blue
};

struct Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

class PixelWriter {
public:
    PixelWriter(const Header& h, DecodedImage& image, const std::vector<uint32_t>& palette,
                const Transparency& trns)
        : h_(h), image_(image), palette_(palette), trns_(trns) {}

    // Expands one unfiltered row of `count` pixels to image pixels starting at
    // (x0, y), stepping dx. False when a palette index is out of range.
    bool write_row(const uint8_t* row, uint32_t count, uint32_t x0, uint32_t y, uint32_t dx) {
        const unsigned ch = channels(h_.color_type);
        const unsigned depth = h_.bit_depth;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = size_t{y} * image_.width + x0 + size_t{i} * dx;
            uint16_t s[4];
            if (depth < 8) {
                const size_t bit = size_t{i} * depth;
                const unsigned shift = 8 - depth - bit % 8;
                s[0] = (row[bit / 8] >> shift) & ((1u << depth) - 1);
            } else if (depth == 8) {
                for (unsigned c = 0; c < ch; ++c) s[c] = row[size_t{i} * ch + c];
            } else {
                for (unsigned c = 0; c < ch; ++c) {
                    const uint8_t* p = row + (size_t{i} * ch + c) * 2;
                    s[c] = static_cast<uint16_t>(p[0] << 8 | p[1]);
                }
            }
            uint16_t r, g, b, a;
            const uint16_t full = depth == 16 ? 0xFFFF : 0xFF;
            switch (h_.color_type) {
                case ColorType::Indexed: {
                    if (s[0] >= palette_.size()) return false;
                    const uint32_t e = palette_[s[0]];
                    r = e & 0xFF, g = e >> 8 & 0xFF, b = e >> 16 & 0xFF, a = e >> 24;
                    break;
                }
                case ColorType::Grey: {
                    const bool keyed = trns_.present && s[0] == trns_.key[0];
                    uint16_t v = s[0];
                    if (depth < 8) v = static_cast<uint16_t>(v * (255 / ((1u << depth) - 1)));
                    r = g = b = v;
                    a = keyed ? 0 : full;
                    break;
                }
                case ColorType::GreyAlpha:
                    r = g = b = s[0];
                    a = s[1];
                    break;
                case ColorType::Rgb:
                    r = s[0], g = s[1], b = s[2];
                    a = trns_.present && r == trns_.key[0] && g == trns_.key[1] && b == trns_.key[2] ? 0
                                                                                                     : full;
                    break;
                case ColorType::Rgba:
                default:
                    r = s[0], g = s[1], b = s[2], a = s[3];
                    break;
            }
            if (image_.sixteen_bit) {
                uint16_t* p = image_.rgba16.data() + at * 4;
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            } else {
                uint8_t* p = image_.rgba8.data() + at * 4;
                p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g);
                p[2] = static_cast<uint8_t>(b), p[3] = static_cast<uint8_t>(a);
            }
        }
        return true;
    }

private:
    const Header& h_;
    DecodedImage& image_;
    const std::vector<uint32_t>& palette_;
    const Transparency& trns_;
};

// What the chunks of a PNG hold before its image data is inflated: the
// header, the palette, the transparency, the rendering chunks to keep and
// where the image data lies in the input.
struct ChunkScan {
    Header h;
    std::vector<uint32_t> palette;
    bool have_trns = false;
    std::vector<uint8_t> trns_bytes;
    std::vector<Chunk> kept;
    std::vector<std::pair<size_t, size_t>> idat_parts;  // offset, length
    uint64_t idat_total = 0;
    bool icc_colour = false;
};

Status read_ihdr(const uint8_t* data, uint32_t length, Header& h) {
    if (length != 13) return AppError("bad IHDR");
    h.width = get_u32(data);
    h.height = get_u32(data + 4);
    h.bit_depth = data[8];
    const uint8_t ct = data[9];
    if (ct != 0 && ct != 2 && ct != 3 && ct != 4 && ct != 6) return AppError("bad colour type");
    h.color_type = static_cast<ColorType>(ct);
    if (!valid_depth(h.color_type, h.bit_depth)) return AppError("bad bit depth");
    if (data[10] != 0 || data[11] != 0 || data[12] > 1) return AppError("bad IHDR method");
    h.interlaced = data[12] == 1;
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
        return AppError("bad dimensions");
    if (uint64_t{h.width} * h.height > MAX_DECODE_PIXELS) return AppError("image too large");
    return {};
}

// Walks the chunks from the signature to IEND, checking each one's CRC and
// place, and gathers what the later steps need.
Result<ChunkScan> read_chunks(std::span<const uint8_t> png) {
    if (png.size() < 8 || std::memcmp(png.data(), SIGNATURE, 8) != 0) return AppError("not a PNG file");
    ChunkScan scan;
    Header& h = scan.h;
    size_t pos = 8;
    bool have_header = false, have_end = false, idat_done = false, in_idat = false;

    while (!have_end) {
        if (png.size() - pos < 12) return AppError("truncated chunk");
        const uint32_t length = get_u32(png.data() + pos);
        if (length > 0x7FFFFFFFu || length > png.size() - pos - 12)
            return AppError("chunk length out of range");
        const uint8_t* type_ptr = png.data() + pos + 4;
        const std::string type(reinterpret_cast<const char*>(type_ptr), 4);
        for (char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return AppError("bad chunk type");
        const uint8_t* data = type_ptr + 4;
        if (libdeflate_crc32(0, type_ptr, 4 + size_t{length}) != get_u32(data + length))
            return AppError("CRC mismatch in " + type);
        pos += 12 + size_t{length};

        const bool was_in_idat = in_idat;
        in_idat = type == "IDAT";
        if (!have_header && type != "IHDR") return AppError("IHDR is not first");
        if (type == "IHDR") {
            if (have_header) return AppError("bad IHDR");
            if (Status header = read_ihdr(data, length, h); !header) return std::move(header).error();
            have_header = true;
        } else if (type == "PLTE") {
            if (!scan.palette.empty() || !scan.idat_parts.empty() || scan.have_trns)
                return AppError("misplaced PLTE");
            if (length == 0 || length % 3 != 0 || length / 3 > 256) return AppError("bad PLTE");
            if (h.color_type == ColorType::Grey || h.color_type == ColorType::GreyAlpha)
                return AppError("PLTE in a greyscale image");
            for (uint32_t i = 0; i < length / 3; ++i)
                scan.palette.push_back(uint32_t{data[3 * i]} | uint32_t{data[3 * i + 1]} << 8 |
                                       uint32_t{data[3 * i + 2]} << 16 | 0xFF000000u);
        } else if (type == "IDAT") {
            if (idat_done) return AppError("IDAT chunks are not consecutive");
            if (h.color_type == ColorType::Indexed && scan.palette.empty()) return AppError("no PLTE");
            scan.idat_parts.emplace_back(static_cast<size_t>(data - png.data()), length);
            scan.idat_total += length;
        } else if (type == "IEND") {
            have_end = true;
        } else if (type == "tRNS") {
            if (scan.have_trns || !scan.idat_parts.empty()) return AppError("misplaced tRNS");
            scan.have_trns = true;
            scan.trns_bytes.assign(data, data + length);
        } else if (type == "acTL" || type == "fcTL" || type == "fdAT") {
            // An animation: rewriting only the first frame would lose the rest.
            return AppError("animated PNG");
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            return AppError("unknown critical chunk " + type);
        } else if (affects_rendering(type)) {
            if (!scan.idat_parts.empty()) return AppError("misplaced " + type);
            if (type == "iCCP")
                scan.icc_colour = h.color_type != ColorType::Grey && h.color_type != ColorType::GreyAlpha;
            scan.kept.push_back(Chunk{type, std::vector<uint8_t>(data, data + length)});
        }
        if (was_in_idat && !in_idat) idat_done = true;
    }
    if (scan.idat_parts.empty()) return AppError("no image data");
    return scan;
}

// Applies tRNS: alpha into the palette, or the colour key of a grey or RGB
// image.
Status apply_transparency(ChunkScan& scan, Transparency& trns) {
    if (!scan.have_trns) return {};
    const std::vector<uint8_t>& bytes = scan.trns_bytes;
    switch (scan.h.color_type) {
        case ColorType::Indexed:
            if (bytes.size() > scan.palette.size()) return AppError("tRNS longer than PLTE");
            for (size_t i = 0; i < bytes.size(); ++i)
                scan.palette[i] = (scan.palette[i] & 0x00FFFFFFu) | uint32_t{bytes[i]} << 24;
            return {};
        case ColorType::Grey:
            if (bytes.size() != 2) return AppError("bad tRNS");
            trns.present = true;
            trns.key[0] = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
            return {};
        case ColorType::Rgb:
            if (bytes.size() != 6) return AppError("bad tRNS");
            trns.present = true;
            for (int c = 0; c < 3; ++c)
                trns.key[c] = static_cast<uint16_t>(bytes[2 * c] << 8 | bytes[2 * c + 1]);
            return {};
        default:
            return AppError("tRNS with an alpha channel");
    }
}

// The pixels of an Adam7 pass, or of the whole image when not interlaced.
uint32_t pass_width(const Header& h, const Pass& p) {
    return h.width > p.x0 ? (h.width - p.x0 + p.dx - 1) / p.dx : 0;
}
uint32_t pass_height(const Header& h, const Pass& p) {
    return h.height > p.y0 ? (h.height - p.y0 + p.dy - 1) / p.dy : 0;
}

// The exact size of the filtered image data: a filter byte and the packed
// pixels of every row of every pass.
uint64_t filtered_size(const Header& h) {
    if (!h.interlaced) return uint64_t{h.height} * (1 + row_bytes(h.width, h));
    uint64_t size = 0;
    for (const Pass& p : ADAM7) {
        const uint32_t pw = pass_width(h, p), ph = pass_height(h, p);
        if (pw && ph) size += uint64_t{ph} * (1 + row_bytes(pw, h));
    }
    return size;
}

// Inflates the zlib stream of the IDAT chunks, which must give exactly the
// filtered size. A bound on that size from the stream's length is checked
// before anything is allocated.
Result<std::vector<uint8_t>> inflate_image_data(std::span<const uint8_t> png, const ChunkScan& scan) {
    const uint64_t raw_size = filtered_size(scan.h);
    if (raw_size > scan.idat_total * MAX_DEFLATE_RATIO + 64) return AppError("image data too short");

    // One IDAT chunk is decompressed straight from the input.
    std::vector<uint8_t> stream;
    if (scan.idat_parts.size() > 1) {
        stream.reserve(scan.idat_total);
        for (const auto& [offset, len] : scan.idat_parts)
            stream.insert(stream.end(), png.data() + offset, png.data() + offset + len);
    }
    const bool single = scan.idat_parts.size() == 1;
    const uint8_t* zdata = single ? png.data() + scan.idat_parts[0].first : stream.data();
    const size_t zsize = single ? scan.idat_parts[0].second : stream.size();

    std::vector<uint8_t> raw(raw_size);
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
    if (!d) return AppError("cannot allocate the decompressor");
    size_t actual = 0;
    if (libdeflate_zlib_decompress(d.get(), zdata, zsize, raw.data(), raw.size(), &actual) !=
            LIBDEFLATE_SUCCESS ||
        actual != raw.size())
        return AppError("corrupt image data");
    return raw;
}

// Undoes each row's filter in place and expands the rows into the image's
// pixels, pass by pass. False on an unknown filter or a palette index out of
// range.
bool unfilter_into(std::vector<uint8_t>& raw, const Header& h, PixelWriter& writer) {
    const unsigned distance = filter_distance(h);
    size_t at = 0;
    const auto run_pass = [&](uint32_t pw, uint32_t ph, uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy) {
        const size_t stride = static_cast<size_t>(row_bytes(pw, h));
        std::vector<uint8_t> zero(stride, 0);
        const uint8_t* prior = zero.data();
        for (uint32_t y = 0; y < ph; ++y) {
            uint8_t* row = raw.data() + at + 1;
            if (!unfilter_row(raw[at], row, prior, stride, distance)) return false;
            if (!writer.write_row(row, pw, x0, y0 + y * dy, dx)) return false;
            prior = row;
            at += stride + 1;
        }
        return true;
    };
    if (!h.interlaced) return run_pass(h.width, h.height, 0, 0, 1, 1);
    for (const Pass& p : ADAM7) {
        const uint32_t pw = pass_width(h, p), ph = pass_height(h, p);
        if (pw == 0 || ph == 0) continue;
        if (!run_pass(pw, ph, p.x0, p.y0, p.dx, p.dy)) return false;
    }
    return true;
}

}  // namespace

Result<DecodedImage> decode_png(std::span<const uint8_t> png) {
    Result<ChunkScan> chunks = read_chunks(png);
    if (!chunks) return std::move(chunks).error();
    ChunkScan& scan = *chunks;
    Transparency trns;
    if (Status applied = apply_transparency(scan, trns); !applied) return std::move(applied).error();

    Result<std::vector<uint8_t>> raw = inflate_image_data(png, scan);
    if (!raw) return std::move(raw).error();

    const Header& h = scan.h;
    DecodedImage image;
    image.width = h.width;
    image.height = h.height;
    image.sixteen_bit = h.bit_depth == 16;
    const size_t pixels = size_t{h.width} * h.height;
    if (image.sixteen_bit)
        image.rgba16.assign(pixels * 4, 0);
    else
        image.rgba8.assign(pixels * 4, 0);
    PixelWriter writer(h, image, scan.palette, trns);
    if (!unfilter_into(*raw, h, writer)) return AppError("bad row data");

    if (h.color_type == ColorType::Indexed) image.source_palette = std::move(scan.palette);
    image.has_icc_profile_for_colour = scan.icc_colour;
    image.kept_chunks = std::move(scan.kept);
    return image;
}

}  // namespace orv::png_detail
