// The sound switch file: the Sound button's last choice, kept for the next
// recording. Each recording program has its own (the main program's beside
// its executable, the video program's in the data folder); both are read and
// written by the same two functions, given the path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view SOUND_SWITCH_FILE_NAME = ".orvindale_video_settings";

// The file's whole content for a sound setting: "true" or "false", no line end.
std::string_view sound_switch_text(bool sound_on);

// The reading rule, given the file's bytes (nothing when the file is
// missing, unreadable or its path unknown): "0" or "false" after trimming
// white space means off; everything else, including text that is not UTF-8,
// means on.
bool sound_switch_on(const std::optional<std::string>& file_bytes);

#ifdef _WIN32
// The main program's file, beside the running executable; nothing when the
// executable's path cannot be found.
std::optional<std::wstring> sound_switch_beside_executable();

// The setting the file at the path holds; on when there is no path.
bool read_sound_switch_file(const std::optional<std::wstring>& path);

// Writes the setting; a failure is ignored, as the flag has flipped either way.
void write_sound_switch_file(const std::wstring& path, bool sound_on) noexcept;
#endif

}  // namespace orv
