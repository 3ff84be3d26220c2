#include "main/tray_menu.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(TrayMenu, ListsBothCapturesWithTheirHotkeysThenSettingsAndExit) {
    const std::vector<TrayMenuEntry> expected = {
        {false, 2001, "Capture Screenshot\tPrintScreen"},
        {false, 2002, "Record Video\tCtrl + PrintScreen"},
        {true, 0, ""},
        {false, 2003, "Settings..."},
        {true, 0, ""},
        {false, 2005, "Exit"},
    };
    // Default-constructed settings supply the two hotkey texts above, so changing a default means
    // changing this list.
    EXPECT_EQ(tray_menu_entries(HotkeySettings{}), expected);
}

// The shortcut column shows the stored text as it is, readable or not.
TEST(TrayMenu, ShowsHotkeyTextsAsStored) {
    const auto entries = tray_menu_entries(HotkeySettings{"ctrl+shift+s", "Hyper + \xC3\xA9"});
    EXPECT_EQ(entries[0].text, "Capture Screenshot\tctrl+shift+s");
    EXPECT_EQ(entries[1].text, "Record Video\tHyper + \xC3\xA9");
    // With an empty hotkey the tab stays at the end of the text.
    const auto empty = tray_menu_entries(HotkeySettings{"", ""});
    EXPECT_EQ(empty[0].text, "Capture Screenshot\t");
    EXPECT_EQ(empty[1].text, "Record Video\t");
}

}  // namespace
}  // namespace orv
