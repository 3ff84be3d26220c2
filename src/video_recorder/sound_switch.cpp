/*
 * Maps the sound setting to its file text and back.
 */
#include "video_recorder/sound_switch.h"

#include "base/text.h"

namespace orv {

std::string_view sound_switch_text(bool sound_on) {
    return sound_on ? "true" : "false";
}

bool sound_switch_on(const std::optional<std::string>& file_bytes) {
    if (!file_bytes || !is_valid_utf8(*file_bytes)) return true;
    std::string_view text = trim_unicode_whitespace(*file_bytes);
    // The match is case-sensitive, so "False" or "off" still means on.
    return !(text == "0" || text == "false");
}

}  // namespace orv
