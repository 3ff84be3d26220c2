#include "audio.h"

namespace orv {

namespace {

void put_text(std::vector<uint8_t>& out, const char (&text)[5]) {
    out.insert(out.end(), text, text + 4);
}

void put_u16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> wav_header(uint32_t data_bytes, uint32_t sample_rate, uint16_t channels,
                                uint16_t bits_per_sample) {
    const uint32_t n = data_bytes;
    // Unsigned arithmetic of the fields' own widths: a product that does not
    // fit wraps, as the stored field would.
    const uint32_t byte_rate = sample_rate * uint32_t{channels} * uint32_t{bits_per_sample} / 8u;
    const auto block_align =
        static_cast<uint16_t>(static_cast<uint16_t>(uint32_t{channels} * bits_per_sample) / 8u);

    std::vector<uint8_t> out;
    out.reserve(WAV_HEADER_SIZE);
    put_text(out, "RIFF");
    put_u32(out, n + 36u);
    put_text(out, "WAVE");
    put_text(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, bits_per_sample == 32 ? 3 : 1);
    put_u16(out, channels);
    put_u32(out, sample_rate);
    put_u32(out, byte_rate);
    put_u16(out, block_align);
    put_u16(out, bits_per_sample);
    put_text(out, "data");
    put_u32(out, n);
    return out;
}

std::vector<uint8_t> wav_header(const AudioData& data) {
    return wav_header(static_cast<uint32_t>(data.samples.size()), data.sample_rate, data.channels,
                      data.bits_per_sample);
}

}  // namespace orv
