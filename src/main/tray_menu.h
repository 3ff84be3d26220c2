// The entries of the tray icon's popup menu, apart from the calls that build
// it, so their texts can be checked anywhere. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings.h"

namespace orv {

inline constexpr uint32_t MENU_ID_SCREENSHOT = 2001;
inline constexpr uint32_t MENU_ID_VIDEO = 2002;
inline constexpr uint32_t MENU_ID_SETTINGS = 2003;
inline constexpr uint32_t MENU_ID_EXIT = 2005;

struct TrayMenuEntry {
    bool separator = false;
    uint32_t id = 0;
    std::string text;  // UTF-8; empty for a separator

    friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

// The six entries in menu order. The part after a tab is the menu's
// right-aligned shortcut column: the hotkey text as stored, whether or not it
// parses.
std::vector<TrayMenuEntry> tray_menu_entries(const HotkeySettings& hotkeys);

}  // namespace orv
