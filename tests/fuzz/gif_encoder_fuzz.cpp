// The GIF encoder on arbitrary frames, read back by an independent decoder:
// frames of 256 colours or fewer must come back pixel for pixel, larger
// ones must still decode to a frame of the right size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "gif/gif_encoder.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb/stb_image.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t width = 1 + data[0] % 64;
    // Even: one byte per pixel picks one of 256 colours made from the byte;
    // odd: three bytes per pixel give the colour itself.
    const bool raw_colours = data[1] % 2 == 1;
    const size_t bytes_per_pixel = raw_colours ? 3 : 1;
    const size_t pixels = (size - 2) / bytes_per_pixel;
    const uint32_t height = static_cast<uint32_t>(pixels / width);
    if (height == 0 || height > 256) return 0;

    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    std::set<uint32_t> colours;
    for (size_t p = 0; p < size_t(width) * height; ++p) {
        const uint8_t* in = data + 2 + p * bytes_per_pixel;
        uint8_t* out = &rgba[p * 4];
        if (raw_colours) {
            std::memcpy(out, in, 3);
        } else {
            out[0] = uint8_t(in[0] * 37);
            out[1] = uint8_t(in[0] ^ data[1]);
            out[2] = uint8_t(255 - in[0]);
        }
        out[3] = 255;
        colours.insert(uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | out[2]);
    }

    orv::GifEncoder encoder;
    if (!encoder.set_repeat_forever()) std::abort();
    if (!encoder.add_frame(width, height, rgba, 33)) std::abort();
    if (!encoder.add_frame(width, height, rgba, 16)) std::abort();
    orv::Result<std::vector<uint8_t>> gif = encoder.finish();
    if (!gif) std::abort();

    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, comp = 0;
    stbi_uc* decoded =
        stbi_load_gif_from_memory(gif->data(), int(gif->size()), &delays, &w, &h, &frames, &comp, 4);
    if (!decoded) std::abort();
    if (w != int(width) || h != int(height) || frames != 2) std::abort();
    if (!delays || delays[0] != 30 || delays[1] != 10) std::abort();
    if (colours.size() <= 256) {
        for (int f = 0; f < 2; ++f) {
            const stbi_uc* frame = decoded + size_t(f) * rgba.size();
            for (size_t p = 0; p < rgba.size(); p += 4) {
                if (std::memcmp(frame + p, &rgba[p], 3) != 0) std::abort();
            }
        }
    }
    stbi_image_free(decoded);
    STBI_FREE(delays);
    return 0;
}
