// The shutter click played when a screenshot is taken: a complete PCM WAV
// file (mono, 16-bit, 44.1 kHz, 6,174 samples), made by the program itself.
// Portable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

inline constexpr size_t SHUTTER_SOUND_SAMPLES = 6174;
inline constexpr size_t SHUTTER_SOUND_SIZE = 44 + SHUTTER_SOUND_SAMPLES * 2;  // 12,392 bytes

// Built once at start-up and never changed: playback from memory is
// asynchronous, so the bytes must outlive every call that starts it.
extern const std::array<uint8_t, SHUTTER_SOUND_SIZE> SHUTTER_SOUND;

}  // namespace orv
