// Animated GIF writing for recordings made without ffmpeg. Each frame gets
// its own palette of at most 256 colours: the frame's exact colours when it
// has no more, otherwise a NeuQuant palette (Dekker's self-organising map)
// learnt from every pixel. The image data is LZW coded here as well.
//
// Quantising is the slow step and depends on nothing but the frame, so it
// is apart from writing: callers may quantise frames on several threads
// and hand the results to one encoder in order. One encoder instance is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/app_error.h"

namespace orv {

// A frame reduced to a palette: `palette` holds RGB triples (at most 256),
// `indices` one palette index per pixel, rows from the top.
struct QuantizedFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> indices;
};

// Reduces RGBA pixels (4 bytes each, alpha ignored: frames are opaque) to a
// palette and indices. Fails when the buffer does not hold width x height
// pixels or a side does not fit a GIF's 16-bit sizes.
Result<QuantizedFrame> quantize_frame(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

// How NeuQuant searches its network: plain code or x86 vector units. All
// give the same palette; Fastest takes the best the processor has, and a
// kind the build or the processor lacks falls back to Plain.
enum class NeuQuantSearch { Fastest, Plain, Sse2, Avx2 };

// NeuQuant's palette of 256 colours (RGB triples) for RGBA pixels, learnt
// with sampling factor 1: every pixel is presented to the network.
std::vector<uint8_t> neuquant_palette(std::span<const uint8_t> rgba,
                                      NeuQuantSearch search = NeuQuantSearch::Fastest);

// The GIF's frame delay field: hundredths of a second, rounded down.
uint16_t gif_delay_hundredths(uint32_t interval_ms);

class GifEncoder {
public:
    // Makes the GIF repeat endlessly. Must come before the first frame.
    Status set_repeat_forever();

    // Appends a frame at 0, 0 shown for `delay_ms` (stored in hundredths,
    // rounded down). The first frame sets the GIF's size; a later frame
    // must fit inside it.
    Status write_frame(const QuantizedFrame& frame, uint32_t delay_ms);

    // quantize_frame, then write_frame.
    Status add_frame(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, uint32_t delay_ms);

    // The bytes written so far, and room for a file of `bytes` in one
    // block, so that a long GIF is not copied as it grows (the copy would
    // hold the old block and the new one at once).
    size_t size() const noexcept { return out_.size(); }
    void reserve(size_t bytes) { out_.reserve(bytes); }

    // Writes the trailer and gives the whole file; the encoder is then
    // spent. Fails when no frame was written.
    Result<std::vector<uint8_t>> finish();

private:
    std::vector<uint8_t> out_;
    bool repeat_forever_ = false;
    bool started_ = false;
    bool finished_ = false;
    uint16_t screen_width_ = 0, screen_height_ = 0;
};

}  // namespace orv
