/*
 * Compares the 44 bytes from wav_header with a header put together here by hand, so a mistake in
 * the writer is not repeated in the expectation. One test varies the data size with the default
 * capture format, the other keeps the size and varies rate, channels and bit depth, including
 * values that overflow the header fields. Both go through expect_same_bytes, which reports the
 * offset of a wrong byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio.h"

namespace orv {
namespace {

// Builds the header a reader expects, independently of the writer: every
// field spelled out at its offset.
std::vector<uint8_t> expected_header(uint32_t n, uint16_t tag, uint16_t channels, uint32_t rate,
                                     uint32_t byte_rate, uint16_t block_align, uint16_t bits) {
    std::vector<uint8_t> h(44, 0);
    auto text = [&](size_t at, const char* s) {
        for (size_t i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(s[i]);
    };
    auto u16 = [&](size_t at, uint16_t v) {
        h[at] = v & 0xFF;
        h[at + 1] = v >> 8;
    };
    // Lowest byte first, whatever the byte order of the machine: 0x01020304 is stored as 04 03 02
    // 01.
    auto u32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) h[at + i] = (v >> (8 * i)) & 0xFF;
    };
    text(0, "RIFF");
    // The RIFF size counts what follows its own field: the 44-byte header less 8, plus the data.
    u32(4, n + 36);
    text(8, "WAVE");
    text(12, "fmt ");
    u32(16, 16);
    u16(20, tag);
    u16(22, channels);
    u32(24, rate);
    u32(28, byte_rate);
    u16(32, block_align);
    u16(34, bits);
    text(36, "data");
    u32(40, n);
    return h;
}

void expect_same_bytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                       const std::string& label) {
    // Stops before the loop, which would otherwise read past the end of a shorter result. It
    // leaves only this helper; the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The conversion to int makes a failure print numbers, not characters.
        EXPECT_EQ(int{actual[i]}, int{expected[i]}) << label << ", byte at offset " << i;
    }
}

TEST(WavHeader, CaptureFormatForSampleCounts) {
    // 0 bytes, one frame, odd counts that are not whole frames, and a size
    // whose length fields use all four bytes.
    const size_t sizes[] = {0, 1, 3, 8, 13, 8 * 48000 + 5, 0x01020304};
    for (const size_t n : sizes) {
        AudioData data;
        // samples holds bytes, not sample values, so its size is the data length in the header.
        data.samples.assign(n, 0xAB);
        const auto label = "n = " + std::to_string(n);
        // The untouched AudioData stands for 32-bit float stereo at 48000 Hz: 2 * 32 / 8 = 8 bytes
        // a frame, and 48000 * 8 = 384000 bytes a second.
        expect_same_bytes(wav_header(data),
                          expected_header(static_cast<uint32_t>(n), 3, 2, 48000, 384000, 8, 32), label);
    }
}

TEST(WavHeader, FormatFieldsFollowTheData) {
    // The tag is 3 (float) for 32 bits and 1 (PCM) for the other depths. The derived fields are
    // written as literals, not computed, so that the wrapped results are fixed too: the product is
    // cut to the field's width before the division by 8, and dividing first would give other
    // numbers.
    struct Case {
        const char* label;
        uint32_t rate;
        uint16_t channels, bits;
        uint16_t tag;
        uint32_t byte_rate;
        uint16_t block_align;
    };
    const Case cases[] = {
        {"16-bit PCM mono", 44100, 1, 16, 1, 88200, 2},
        {"8-bit PCM stereo", 8000, 2, 8, 1, 16000, 2},
        {"24-bit PCM", 96000, 2, 24, 1, 576000, 6},
        {"32-bit is float", 22050, 6, 32, 3, 529200, 24},
        // The byte rate wraps in 32 bits: 2^31 * 2 * 32 / 8 -> 0.
        {"byte rate overflow", 0x80000000u, 2, 32, 3, 0, 8},
        // 3e9 * 2 = 6e9 wraps to 1705032704, * 8 wraps to 755359744, / 8.
        {"byte rate partial wrap", 3000000000u, 2, 8, 1, 94419968, 2},
        // The block align wraps in 16 bits: 4096 * 32 = 131072 -> 0.
        {"block align overflow", 48000, 4096, 32, 3, 249561088, 0},
        // 3000 * 24 = 72000 -> 6464 in 16 bits, / 8 = 808.
        {"block align partial wrap", 1000, 3000, 24, 1, 9000000, 808},
    };
    for (const auto& c : cases) {
        AudioData data;
        // Six bytes are less than one frame in several rows; the length is written as it is,
        // without rounding.
        data.samples.assign(6, 1);
        data.sample_rate = c.rate;
        data.channels = c.channels;
        data.bits_per_sample = c.bits;
        expect_same_bytes(wav_header(data),
                          expected_header(6, c.tag, c.channels, c.rate, c.byte_rate, c.block_align, c.bits),
                          c.label);
    }
}

}  // namespace
}  // namespace orv
