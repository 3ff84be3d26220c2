// The recording's settings turned into numbers, and the small rules the
// recorder and the video program share: the maximum frame size, the frame
// rate and its interval, the frame cap and the WAV rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct FrameSize {
    uint32_t width = 0, height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// "1280x720" / "1280 x 720" and "1920x1080" / "1920 x 1080", compared
// exactly; anything else is 800 by 800.
FrameSize max_frame_size(std::string_view max_resolution);

// 60 only for a max_fps of 60, otherwise 30.
uint32_t frame_rate(uint32_t max_fps);
// Whole milliseconds per frame: 16 or 33.
uint32_t frame_interval_ms(uint32_t rate);
// The most frames one recording keeps: the rate times the time limit.
uint64_t frame_cap(uint32_t rate, uint32_t max_recording_secs);

// A WAV track takes part in the MP4 only when it is longer than 500 bytes.
inline constexpr uint64_t WAV_MIN_USABLE_BYTES = 501;
inline bool wav_is_usable(uint64_t size_bytes) {
    return size_bytes >= WAV_MIN_USABLE_BYTES;
}

// "orvindale_<pid>", the recording folder's name in the temporary folder.
std::wstring recording_folder_name(uint32_t process_id);

}  // namespace orv
