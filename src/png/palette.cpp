// The palette PNG: libimagequant reduces the image to at most 256 dithered
// colours, the writer stores the indices with the Sub filter on every row,
// and the optimiser takes it from there.
#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <new>

#include "png/png.h"

namespace orv {
namespace {

// Turns RGBA pixels into an indexed PNG in two stages joined by plain arrays. encode_palette_png
// checks the size, drives the quantiser and splits its palette into colour triples and a parallel
// list of alphas; write_indexed_png checks those arrays against each other and builds the file.
// The quantiser's calls depend on their order: settings before quantising, dithering before
// remapping, remapping before the palette is read. Failures come back as error results, and a
// refused quality ends the encode.
constexpr int QUANTISER_SPEED = 3;
// Both bounds are on the quantiser's 0 to 100 scale. Missing the lower one makes quantising fail
// with LIQ_QUALITY_TOO_LOW; reaching the upper one lets it settle for fewer colours.
constexpr int MIN_QUALITY = 75;
constexpr int MAX_QUALITY = 98;
constexpr float DITHERING = 1.0f;
constexpr int FAST_LEVEL = 1;

// The library's objects must be released by their own destroy calls, so each gets a deleter, and
// every early return then frees what exists so far.
struct AttrDeleter {
    void operator()(liq_attr* p) const noexcept { liq_attr_destroy(p); }
};
struct ImageDeleter {
    void operator()(liq_image* p) const noexcept { liq_image_destroy(p); }
};
struct ResultDeleter {
    void operator()(liq_result* p) const noexcept { liq_result_destroy(p); }
};

std::string quantiser_message(liq_error error) {
    switch (error) {
        case LIQ_QUALITY_TOO_LOW:
            return "The image has too many colours to be reduced to a 256-colour palette at the "
                   "minimum quality";
        case LIQ_VALUE_OUT_OF_RANGE:
            return "The colour quantiser was given a value out of range";
        case LIQ_OUT_OF_MEMORY:
            return "The colour quantiser ran out of memory";
        case LIQ_ABORTED:
            return "The colour quantisation was aborted";
        case LIQ_BITMAP_NOT_AVAILABLE:
            return "The colour quantiser has no image to work on";
        case LIQ_BUFFER_TOO_SMALL:
            return "The colour quantiser's output buffer is too small";
        case LIQ_INVALID_POINTER:
            return "The colour quantiser was given an invalid pointer";
        case LIQ_UNSUPPORTED:
            return "The colour quantiser does not support this operation";
        default:
            return "The colour quantiser failed (error " + std::to_string(int{error}) + ")";
    }
}

}  // namespace

namespace png_detail {

Result<std::vector<uint8_t>> write_indexed_png(uint32_t width, uint32_t height, std::span<const uint8_t> plte,
                                               std::span<const uint8_t> alphas,
                                               std::span<const uint8_t> indices) {
    // The division rounds down, so 10 bytes would pass as 3 entries; the remainder test below
    // refuses them.
    const size_t entries = plte.size() / 3;
    if (!valid_dimensions(width, height))
        return error_with_cause("Failed to write PNG header", AppError(DIMENSIONS_ERROR));
    if (plte.size() % 3 != 0 || entries == 0 || entries > 256 || alphas.size() != entries)
        return error_with_cause("Failed to write PNG header",
                                AppError("the palette must hold 1 to 256 entries, each with an alpha"));
    // Multiplied in 64 bits, since 70000 x 70000 would wrap in 32.
    if (indices.size() != uint64_t{width} * height)
        return error_with_cause("Failed to write indexed pixel data",
                                AppError("there must be one index for every pixel"));
    // With 3 entries the valid indices are 0 to 2. A larger one would point past PLTE and make the
    // file invalid.
    for (uint8_t index : indices)
        if (index >= entries)
            return error_with_cause("Failed to write indexed pixel data",
                                    AppError("a palette index is out of range"));

    // Each row gains one leading byte for its filter type: a 4 x 2 image takes (4 + 1) x 2 = 10
    // bytes, with rows starting at 0 and 5.
    std::vector<uint8_t> filtered((size_t{width} + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = indices.data() + size_t{y} * width;
        uint8_t* dest = filtered.data() + size_t{y} * (size_t{width} + 1);
        dest[0] = 1;  // Sub on every row
        // Sub never reads the row above, so the null prior is allowed here; another filter type
        // would need a real one. At one byte per pixel the distance is 1: indices 5, 5, 7 become
        // 5, 0, 2.
        filter_row(1, row, nullptr, width, 1, dest + 1);
    }
    auto stream = zlib_compress(filtered, FAST_LEVEL);
    if (!stream) return error_with_cause("Failed to write indexed pixel data", std::move(stream).error());
    // tRNS only when some entry is not opaque, then one alpha for every entry.
    const bool translucent = std::any_of(alphas.begin(), alphas.end(), [](uint8_t a) { return a != 255; });
    const Header header{width, height, 8, ColorType::Indexed, false};
    // An empty alpha span makes assemble_png leave tRNS out.
    return assemble_png(header, {}, plte, translucent ? alphas : std::span<const uint8_t>(), *stream);
}

}  // namespace png_detail

Result<std::vector<uint8_t>> encode_palette_png(uint32_t width, uint32_t height,
                                                std::span<const uint8_t> rgba) {
    using namespace png_detail;
    // The quantiser counts pixels in int.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        uint64_t{width} * height > 0x7FFFFFFFu)
        return AppError("The image size " + std::to_string(width) + "x" + std::to_string(height) +
                        " cannot be reduced to a palette");
    const uint64_t expected = uint64_t{width} * height * 4;
    if (rgba.size() != expected)
        return AppError("The pixel buffer holds " + std::to_string(rgba.size()) + " bytes, expected " +
                        std::to_string(expected));
    // The vectors here and in write_indexed_png can throw, and write_indexed_png has no handler of
    // its own, so its std::bad_alloc also ends in the catch below.
    try {
        std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
        if (!attr) return AppError(quantiser_message(LIQ_OUT_OF_MEMORY));
        if (liq_error e = liq_set_speed(attr.get(), QUANTISER_SPEED); e != LIQ_OK)
            return AppError(quantiser_message(e));
        if (liq_error e = liq_set_quality(attr.get(), MIN_QUALITY, MAX_QUALITY); e != LIQ_OK)
            return AppError(quantiser_message(e));

        // The image refers to the caller's pixels instead of copying them, so rgba must stay alive
        // and unchanged until the image is destroyed. The final 0 selects the library's default
        // gamma.
        std::unique_ptr<liq_image, ImageDeleter> image(liq_image_create_rgba(
            attr.get(), rgba.data(), static_cast<int>(width), static_cast<int>(height), 0));
        if (!image) return AppError("The colour quantiser could not take the image");

        liq_result* raw_result = nullptr;
        if (liq_error e = liq_image_quantize(image.get(), attr.get(), &raw_result); e != LIQ_OK)
            return AppError(quantiser_message(e));
        // Owned only once quantising has succeeded. Being declared last, the result is destroyed
        // first, then the image, then the attributes.
        std::unique_ptr<liq_result, ResultDeleter> result(raw_result);
        if (liq_error e = liq_set_dithering_level(result.get(), DITHERING); e != LIQ_OK)
            return AppError(quantiser_message(e));

        std::vector<uint8_t> indices(size_t{width} * height);
        if (liq_error e = liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size());
            e != LIQ_OK)
            return AppError(quantiser_message(e));
        // Read after remapping, because remapping can still adjust the palette. The pointer
        // belongs to result and must not be freed or outlive it.
        const liq_palette* palette = liq_get_palette(result.get());

        std::vector<uint8_t> plte, alphas;
        // Both lists grow in palette order, so index i finds its colour at plte[3 * i] and its
        // alpha at alphas[i].
        for (unsigned i = 0; i < palette->count; ++i) {
            const liq_color& c = palette->entries[i];
            plte.insert(plte.end(), {c.r, c.g, c.b});
            alphas.push_back(c.a);
        }
        auto png = write_indexed_png(width, height, plte, alphas, indices);
        if (!png) return std::move(png).error();
        return optimize_png(*png);
    } catch (const std::bad_alloc&) {
        return AppError(quantiser_message(LIQ_OUT_OF_MEMORY));
    }
}

}  // namespace orv
