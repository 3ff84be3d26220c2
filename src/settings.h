// The user's settings, stored as settings.json in the data folder: the
// record with its defaults, the strict JSON reader and the exact writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"

namespace orv {

// The two methods of image_compression, compared exactly.
inline constexpr std::string_view IMAGE_COMPRESSION_PALETTE = "palette";
inline constexpr std::string_view IMAGE_COMPRESSION_LOSSLESS = "lossless";

struct GeneralSettings {
    bool open_browser = true;
    bool copy_to_clipboard = true;
    bool play_sound = true;
    std::string image_compression = "palette";

    friend bool operator==(const GeneralSettings&, const GeneralSettings&) = default;
};

struct VideoSettings {
    std::string max_resolution = "800x800";
    uint32_t max_fps = 30;
    bool record_system_audio = true;
    bool record_mic_audio = false;

    friend bool operator==(const VideoSettings&, const VideoSettings&) = default;
};

struct HotkeySettings {
    std::string screenshot = "PrintScreen";
    std::string video = "Ctrl + PrintScreen";

    friend bool operator==(const HotkeySettings&, const HotkeySettings&) = default;
};

struct AppSettings {
    GeneralSettings general;
    VideoSettings video;
    HotkeySettings hotkeys;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Reads settings.json strictly; nothing when the text is not a valid file.
// Members left out keep their defaults.
std::optional<AppSettings> parse_settings_json(std::string_view text);

// The file's exact form: pretty-printed, two-space indent, LF line ends,
// no line end after the closing brace.
std::string write_settings_json(const AppSettings& settings);

#ifdef _WIN32
// Path of settings.json in the data folder (seeded from the program's own
// folder when missing there).
std::wstring settings_path();

// Never fails: a missing, unreadable or invalid file is replaced by the
// defaults, which are returned. An invalid file's bytes are first kept as
// settings.json.invalid (the latest only); when they cannot be, the file
// stays as it is.
AppSettings load_settings();

// Writes settings.json whole; the error is the write's own, without context.
Status save_settings(const AppSettings& settings);
#endif

}  // namespace orv
