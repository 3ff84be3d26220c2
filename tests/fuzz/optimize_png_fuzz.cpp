// The optimiser on arbitrary bytes: no crash and no sanitizer report, never
// a larger result, and whenever it rewrites a file the rewrite holds exactly
// the pixels of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "png/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const std::vector<uint8_t> out = orv::optimize_png(input);
    if (out.size() > size) std::abort();
    if (out.size() == size && std::equal(out.begin(), out.end(), data)) return 0;

    const auto before = orv::png_detail::decode_png(input);
    const auto after = orv::png_detail::decode_png(out);
    if (!before || !after) std::abort();  // a rewrite only ever comes from a readable input
    if (before->width != after->width || before->height != after->height) std::abort();
    // 16-bit input may come back as 8-bit when every sample's bytes match.
    if (before->sixteen_bit == after->sixteen_bit) {
        if (before->rgba8 != after->rgba8 || before->rgba16 != after->rgba16) std::abort();
    } else {
        if (!before->sixteen_bit || before->rgba16.size() != after->rgba8.size()) std::abort();
        for (size_t i = 0; i < after->rgba8.size(); ++i)
            if (before->rgba16[i] != after->rgba8[i] * 257) std::abort();
    }
    // The result is a fixed point: a second pass changes nothing.
    if (orv::optimize_png(out) != out) std::abort();
    return 0;
}
