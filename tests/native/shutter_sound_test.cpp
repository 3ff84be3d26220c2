#include "main/shutter_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace orv {
namespace {

uint32_t read_u32(size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | SHUTTER_SOUND[at + i];
    return value;
}
uint16_t read_u16(size_t at) {
    return static_cast<uint16_t>(SHUTTER_SOUND[at] | (SHUTTER_SOUND[at + 1] << 8));
}
std::string tag(size_t at) {
    return std::string(reinterpret_cast<const char*>(&SHUTTER_SOUND[at]), 4);
}
int sample(size_t index) {
    return static_cast<int16_t>(read_u16(44 + index * 2));
}

TEST(ShutterSound, IsAComplete16BitMonoPcmWaveFile) {
    EXPECT_EQ(SHUTTER_SOUND.size(), 12392u);
    EXPECT_EQ(tag(0), "RIFF");
    EXPECT_EQ(read_u32(4), 12384u);
    EXPECT_EQ(tag(8), "WAVE");
    EXPECT_EQ(tag(12), "fmt ");
    EXPECT_EQ(read_u32(16), 16u);
    EXPECT_EQ(read_u16(20), 1u);  // PCM
    EXPECT_EQ(read_u16(22), 1u);  // channels
    EXPECT_EQ(read_u32(24), 44100u);
    EXPECT_EQ(read_u32(28), 88200u);
    EXPECT_EQ(read_u16(32), 2u);
    EXPECT_EQ(read_u16(34), 16u);
    EXPECT_EQ(tag(36), "data");
    EXPECT_EQ(read_u32(40), 12348u);
}

// Audible, not clipped, loudest at the start and silent at the very end.
TEST(ShutterSound, IsAShortClickThatFadesOut) {
    int start_peak = 0, tail_peak = 0;
    for (size_t i = 0; i < 600; ++i) start_peak = std::max(start_peak, std::abs(sample(i)));
    for (size_t i = SHUTTER_SOUND_SAMPLES - 600; i < SHUTTER_SOUND_SAMPLES; ++i)
        tail_peak = std::max(tail_peak, std::abs(sample(i)));
    EXPECT_GT(start_peak, 8000);
    EXPECT_LT(start_peak, 32767);
    EXPECT_LT(tail_peak * 10, start_peak);
    EXPECT_LT(std::abs(sample(SHUTTER_SOUND_SAMPLES - 1)), 200);
}

}  // namespace
}  // namespace orv
