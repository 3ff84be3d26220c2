// Hotkey texts of settings.json ("Ctrl + PrintScreen"): the settings program
// writes them from a pressed key, the daemon reads them into what
// RegisterHotKey takes. Both sides use one key table. Portable: no platform
// calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// MOD_ flags and a virtual-key code, as RegisterHotKey takes them.
struct HotkeyBinding {
    uint32_t modifiers;
    uint32_t virtual_key;

    friend bool operator==(const HotkeyBinding&, const HotkeyBinding&) = default;
};

inline constexpr uint32_t HOTKEY_MOD_ALT = 0x0001;
inline constexpr uint32_t HOTKEY_MOD_CONTROL = 0x0002;
inline constexpr uint32_t HOTKEY_MOD_SHIFT = 0x0004;
inline constexpr uint32_t HOTKEY_MOD_WIN = 0x0008;
inline constexpr uint32_t HOTKEY_MOD_NOREPEAT = 0x4000;

// Accepts any case, any order, blanks or none around the plus signs and a
// few other names for the modifiers and the print-screen key, since the file
// may be edited by hand. The last part that is not a modifier is the key;
// nothing comes back when that part names no known key.
std::optional<HotkeyBinding> parse_hotkey(std::string_view text);

// The name a hotkey text gives the virtual key: "Tab", "Space",
// "PrintScreen", a digit, a capital letter, "F1" to "F12" or the backquote;
// nothing for every other key.
std::optional<std::string_view> key_name(uint32_t virtual_key);

// The canonical hotkey text: the held modifiers in the order Ctrl, Alt,
// Shift, Win, then the key's name, joined with " + "; nothing when the key
// has no name.
std::optional<std::string> format_hotkey(bool ctrl, bool alt, bool shift, bool win, uint32_t virtual_key);

}  // namespace orv
