/*
 * Keeps the window's child controls in one constant table and answers lookups on it, so that
 * creation and Save agree on where each control stands. The window code creates a list's rows in
 * table order and keeps the handles in that order; control_place later turns an id into the same
 * position, which Save uses to find the handle. The item functions come in pairs, one from a
 * stored setting to a list index and one back, and values they don't know fall to the first item.
 * The rest is plain arithmetic for the layout and the version text, with no state kept between
 * calls.
 */
#include "bin/settings/settings_controls.h"

#include <array>

#include "base/text.h"
#include "settings.h"
#include "version.h"

namespace orv {
namespace {

using namespace control_style;

// Rows of the General tab and of no tab use this and show at once. The Advanced and Hotkeys rows
// take CHILD alone and stay hidden until show_tab shows them.
constexpr uint32_t VISIBLE_CHILD = CHILD | VISIBLE;
// Holds no CHILD bit, so a row must join it with CHILD or VISIBLE_CHILD.
constexpr uint32_t CHECKBOX = TAB_STOP | AUTO_CHECKBOX;

// The order is part of the code: compression_item and compression_for_item both take index 1 as
// lossless. Moving an item means changing both.
constexpr std::string_view COMPRESSION_ITEMS[] = {
    "Palette PNG (Fast / Compact)",
    "Lossless PNG (Full quality)",
};
// Indexes 0, 1 and 2 are written out in resolution_item and resolution_for_item, which must change
// together with this order.
constexpr std::string_view RESOLUTION_ITEMS[] = {
    "800 x 800 (Compact / Default)",
    "1280 x 720 (HD 720p)",
    "1920 x 1080 (Full HD 1080p)",
};
constexpr std::string_view FPS_ITEMS[] = {
    "30 FPS (Standard / Default)",
    "60 FPS (Ultra-smooth)",
};

using enum ControlList;

// clang-format off
constexpr ControlSpec CONTROLS[] = {
    {None, "SysTabControl32", CONTROL_ID_TABS, "", 0, VISIBLE_CHILD | CLIP_SIBLINGS, {16, 52, 608, 380}},

    {General, "STATIC", 0, "Orvindale API Key: (Copy from your profile page and paste below)", 0,
     VISIBLE_CHILD, {36, 96, 560, 24}, true},
    {General, "EDIT", CONTROL_ID_API_KEY, "", EX_CLIENT_EDGE,
     VISIBLE_CHILD | TAB_STOP | AUTO_HSCROLL | PASSWORD, {36, 126, 560, 30}},
    {General, "STATIC", 0, "Options that apply to both screenshots and video captures:", 0, VISIBLE_CHILD,
     {36, 176, 560, 24}},
    {General, "BUTTON", CONTROL_ID_OPEN_BROWSER, "Open tab in browser after capture", 0,
     VISIBLE_CHILD | CHECKBOX, {36, 210, 540, 28}},
    {General, "BUTTON", CONTROL_ID_COPY_TO_CLIPBOARD, "Copy URL to clipboard after capture", 0,
     VISIBLE_CHILD | CHECKBOX, {36, 246, 540, 28}},
    {General, "BUTTON", CONTROL_ID_PLAY_SOUND, "Play sound on capture (Camera shutter sound)", 0,
     VISIBLE_CHILD | CHECKBOX, {36, 282, 540, 28}},
    {General, "STATIC", 0, "Screenshot compression:", 0, VISIBLE_CHILD, {36, 324, 230, 26}},
    {General, "COMBOBOX", CONTROL_ID_IMAGE_COMPRESSION, "", 0, VISIBLE_CHILD | TAB_STOP | DROP_DOWN_LIST,
     {270, 320, 326, 140}, false, COMPRESSION_ITEMS},
    {General, "BUTTON", CONTROL_ID_DESKTOP_SHORTCUTS,
     "Create Desktop shortcuts for Orvindale, Video, and Settings", 0, VISIBLE_CHILD | CHECKBOX,
     {36, 364, 540, 28}},

    {Advanced, "STATIC", 0, "Orvindale Video Settings", 0, CHILD, {36, 96, 560, 26}, true},
    {Advanced, "STATIC", 0, "Maximum final video resolution:", 0, CHILD, {36, 136, 270, 26}},
    {Advanced, "COMBOBOX", CONTROL_ID_MAX_RESOLUTION, "", 0, CHILD | TAB_STOP | DROP_DOWN_LIST,
     {314, 132, 280, 180}, false, RESOLUTION_ITEMS},
    {Advanced, "STATIC", 0, "Maximum frame rate:", 0, CHILD, {36, 180, 270, 26}},
    {Advanced, "COMBOBOX", CONTROL_ID_MAX_FPS, "", 0, CHILD | TAB_STOP | DROP_DOWN_LIST,
     {314, 176, 280, 140}, false, FPS_ITEMS},
    {Advanced, "BUTTON", CONTROL_ID_RECORD_SYSTEM_AUDIO, "Record system audio (Speaker / Headphones)", 0,
     CHILD | CHECKBOX, {36, 226, 540, 28}},
    {Advanced, "BUTTON", CONTROL_ID_RECORD_MIC_AUDIO, "Record microphone audio", 0, CHILD | CHECKBOX,
     {36, 262, 540, 28}},

    {Hotkeys, "STATIC", 0, "Screenshot shortcut:", 0, CHILD, {36, 90, 240, 26}},
    {Hotkeys, "EDIT", CONTROL_ID_HOTKEY_SCREENSHOT, "", EX_CLIENT_EDGE, CHILD | TAB_STOP | AUTO_HSCROLL,
     {284, 86, 310, 26}},
    {Hotkeys, "STATIC", 0, "Video record shortcut:", 0, CHILD, {36, 134, 240, 26}},
    {Hotkeys, "EDIT", CONTROL_ID_HOTKEY_VIDEO, "", EX_CLIENT_EDGE, CHILD | TAB_STOP | AUTO_HSCROLL,
     {284, 130, 310, 26}},
    {Hotkeys, "STATIC", 0,
     "Click a shortcut box and press your key combination (e.g. Ctrl + J, Alt + PrintScreen). Press "
     "Backspace or Delete to clear.",
     0, CHILD, {36, 175, 558, 38}},
    {Hotkeys, "STATIC", 0,
     "Note: Shortcuts are active while Orvindale is running in your system tray. You can also trigger "
     "captures directly from your desktop shortcuts or tray icon.",
     0, CHILD, {36, 220, 558, 50}},

    // A push button takes "&" as the mark of its access key: "&&" shows
    // the ampersand itself, so the button reads "Save & Close".
    {None, "BUTTON", CONTROL_ID_SAVE, "Save && Close", 0, VISIBLE_CHILD | TAB_STOP | PUSH_BUTTON,
     {380, 444, 124, 34}},
    {None, "BUTTON", CONTROL_ID_CANCEL, "Cancel", 0, VISIBLE_CHILD | TAB_STOP | PUSH_BUTTON,
     {514, 444, 106, 34}},
};
// clang-format on

// The rows of each list lie together in the table, in list order.
constexpr std::span<const ControlSpec> rows_of(ControlList list) {
    // Starting `first` at the table's size makes a list without rows a valid empty span. General's
    // nine rows start at index 1, which gives subspan(1, 9). Don't pass None: its rows stand at
    // both ends of the table, so a first index and a count can't describe them.
    size_t first = std::size(CONTROLS), count = 0;
    for (size_t i = 0; i < std::size(CONTROLS); ++i) {
        if (CONTROLS[i].list != list) continue;
        if (count == 0) first = i;
        ++count;
    }
    return std::span<const ControlSpec>(CONTROLS).subspan(first, count);
}

}  // namespace

// The tab control's row must stay first, because on_create takes front() as the tab control and
// skips it afterwards.
std::span<const ControlSpec> settings_controls() {
    return CONTROLS;
}

std::span<const ControlSpec> controls_of(ControlList list) {
    return rows_of(list);
}

// The subtraction works because rows_of gives a view into CONTROLS itself, not a copy. For
// CONTROL_ID_HOTKEY_VIDEO the row is at table index 20 and the Hotkeys rows start at 17, so the
// position is 3.
std::optional<ControlPlace> control_place(int id) {
    if (id == 0) return std::nullopt;  // the labels, which share it
    for (const ControlSpec& control : CONTROLS) {
        if (control.id != id || control.list == ControlList::None) continue;
        const auto rows = rows_of(control.list);
        return ControlPlace{control.list, static_cast<size_t>(&control - rows.data())};
    }
    return std::nullopt;
}

// Takes the size with or without spaces around the "x"; other text, "800x800" included, selects
// item 0.
int resolution_item(std::string_view max_resolution) {
    if (max_resolution == "1280x720" || max_resolution == "1280 x 720") return 1;
    if (max_resolution == "1920x1080" || max_resolution == "1920 x 1080") return 2;
    return 0;
}

// A stored rate of 45 selects the 30 FPS item, and the next Save then writes 30.
int fps_item(uint32_t max_fps) {
    return max_fps == 60 ? 1 : 0;
}

int compression_item(std::string_view image_compression) {
    return image_compression == IMAGE_COMPRESSION_LOSSLESS ? 1 : 0;
}

// Writes the form without spaces, so a stored "1280 x 720" becomes "1280x720" on Save. No
// selection (-1) gives the default.
std::string resolution_for_item(int item) {
    if (item == 1) return "1280x720";
    if (item == 2) return "1920x1080";
    return "800x800";
}

uint32_t fps_for_item(int item) {
    return item == 1 ? 60 : 30;
}

std::string_view compression_for_item(int item) {
    return item == 1 ? IMAGE_COMPRESSION_LOSSLESS : IMAGE_COMPRESSION_PALETTE;
}

// A cleared box therefore means the default shortcut, not no shortcut. The default is returned as
// given, untrimmed.
std::string hotkey_text_for_box(std::string_view box_text, std::string_view default_text) {
    const std::string_view trimmed = trim_unicode_whitespace(box_text);
    return std::string(trimmed.empty() ? default_text : trimmed);
}

// The size limits keep the tab control's width and height above zero: at height 101 it is 1 high.
// A 640 x 490 client area gives tabs {16, 52, 608, 390}, Save at x 382 and Cancel at x 518, both
// at y 444.
SettingsLayout settings_layout(uint32_t width, uint32_t height) {
    SettingsLayout layout;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (height >= 101 && width >= 41) layout.tabs = ControlRect{16, 52, w - 32, h - 100};
    // Both buttons are set or left empty together; on_size tests only `save` before it reads
    // `cancel`.
    if (width >= 201 && height >= 41) {
        layout.save = ControlRect{w - 258, h - 46, 124, 34};
        layout.cancel = ControlRect{w - 122, h - 46, 106, 34};
    }
    return layout;
}

std::string settings_version_text() {
    return std::string("v") + VERSION_TEXT;
}

// A right edge of 640 gives 620, the same as the fallback for very narrow areas. The left edge,
// 300, is where the heading's rectangle ends.
TextRect settings_version_rect(int client_right) {
    return TextRect{300, 12, client_right >= 41 ? client_right - 20 : 620, 44};
}

}  // namespace orv
