/*
 * Turns the settings into the numbers the frame loop runs on, with a default for values it doesn't
 * recognise.
 */
#include "video_recorder/recording_options.h"

#include "base/text.h"

namespace orv {

FrameSize max_frame_size(std::string_view max_resolution) {
    if (max_resolution == "1280x720" || max_resolution == "1280 x 720") return {1280, 720};
    if (max_resolution == "1920x1080" || max_resolution == "1920 x 1080") return {1920, 1080};
    return {800, 800};
}

uint32_t frame_rate(uint32_t max_fps) {
    return max_fps == 60 ? 60 : 30;
}

uint32_t frame_interval_ms(uint32_t rate) {
    // A zero rate gives 0 instead of dividing by zero.
    return rate == 0 ? 0 : 1000 / rate;
}

uint64_t frame_cap(uint32_t rate, uint32_t max_recording_secs) {
    // Widened before multiplying, so the product can't wrap at 32 bits: 60 * 60 gives 3600 frames.
    return uint64_t{rate} * max_recording_secs;
}

std::wstring recording_folder_name(uint32_t process_id) {
    return L"orvindale_" + std::to_wstring(process_id);
}

}  // namespace orv
