#include "main/shutter_sound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio.h"

namespace orv {
namespace {

constexpr uint32_t SAMPLE_RATE = 44100;

void put_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Two short bursts of noise, as a mechanical shutter opens and closes, each
// fading fast, over a faint low thump; a fixed noise seed keeps the sound the
// same on every start.
std::array<uint8_t, SHUTTER_SOUND_SIZE> make_shutter_sound() {
    std::array<uint8_t, SHUTTER_SOUND_SIZE> wav{};
    const std::vector<uint8_t> header =
        wav_header(static_cast<uint32_t>(SHUTTER_SOUND_SAMPLES * 2), SAMPLE_RATE, 1, 16);  // mono PCM
    std::copy(header.begin(), header.end(), wav.begin());

    uint32_t seed = 0x2545F491u;
    const double second_click = 0.055;
    for (size_t i = 0; i < SHUTTER_SOUND_SAMPLES; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        double envelope = std::exp(-t / 0.008);
        if (t >= second_click) envelope += 0.7 * std::exp(-(t - second_click) / 0.012);
        const double thump = 0.3 * std::sin(2.0 * 3.14159265358979 * 180.0 * t) * std::exp(-t / 0.03);
        double value = (0.8 * noise * envelope + thump);
        // A short fade at the end, so playback stops without a click of its own.
        const size_t left = SHUTTER_SOUND_SAMPLES - i;
        if (left < 200) value *= static_cast<double>(left) / 200.0;
        if (value > 1.0) value = 1.0;
        if (value < -1.0) value = -1.0;
        const auto sample = static_cast<int16_t>(std::lround(value * 26000.0));
        put_u16(&wav[44 + i * 2], static_cast<uint16_t>(sample));
    }
    return wav;
}

}  // namespace

const std::array<uint8_t, SHUTTER_SOUND_SIZE> SHUTTER_SOUND = make_shutter_sound();

}  // namespace orv
