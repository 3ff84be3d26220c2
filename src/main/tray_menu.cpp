#include "main/tray_menu.h"

namespace orv {

std::vector<TrayMenuEntry> tray_menu_entries(const HotkeySettings& hotkeys) {
    return {
        {false, MENU_ID_SCREENSHOT, "Capture Screenshot\t" + hotkeys.screenshot},
        {false, MENU_ID_VIDEO, "Record Video\t" + hotkeys.video},
        {true, 0, ""},
        {false, MENU_ID_SETTINGS, "Settings..."},
        {true, 0, ""},
        {false, MENU_ID_EXIT, "Exit"},
    };
}

}  // namespace orv
