/*
 * Connects the sound switch rules to the disk, finding, reading and writing the file.
 */
#include <windows.h>

#include "base/file_io.h"
#include "base/system_text.h"
#include "video_recorder/sound_switch.h"

namespace orv {

std::optional<std::wstring> sound_switch_beside_executable() {
    const std::optional<std::wstring> exe = executable_path();
    if (!exe) return std::nullopt;
    return sibling_path(*exe, widen(SOUND_SWITCH_FILE_NAME));
}

bool read_sound_switch_file(const std::optional<std::wstring>& path) {
    // Stays empty without a path or after a failed read, which sound_switch_on takes as on.
    std::optional<std::string> bytes;
    if (path) {
        if (auto file = read_file(*path)) bytes = std::move(*file);
    }
    return sound_switch_on(bytes);
}

void write_sound_switch_file(const std::wstring& path, bool sound_on) noexcept {
    // An exception leaving a noexcept function would end the process, so it is stopped here.
    try {
        (void)write_file_atomically(path, sound_switch_text(sound_on));
    } catch (...) {
    }
}

}  // namespace orv
