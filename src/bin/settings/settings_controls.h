// The settings window's controls as data: every child window with its class,
// id, text, styles and rectangle in creation order, the rules that pick the
// initial list selections, the values Save writes for each selection, and
// the layout rule. Portable, so the native tests reach it; the window code
// creates exactly what this table says.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/colour.h"

namespace orv {

inline constexpr int SETTINGS_CLIENT_WIDTH = 640;
inline constexpr int SETTINGS_CLIENT_HEIGHT = 490;

inline constexpr int CONTROL_ID_TABS = 1001;
inline constexpr int CONTROL_ID_SAVE = 1002;
inline constexpr int CONTROL_ID_CANCEL = 1003;
inline constexpr int CONTROL_ID_API_KEY = 1100;
inline constexpr int CONTROL_ID_OPEN_BROWSER = 1101;
inline constexpr int CONTROL_ID_COPY_TO_CLIPBOARD = 1102;
inline constexpr int CONTROL_ID_PLAY_SOUND = 1103;
inline constexpr int CONTROL_ID_IMAGE_COMPRESSION = 1104;
inline constexpr int CONTROL_ID_DESKTOP_SHORTCUTS = 1105;
inline constexpr int CONTROL_ID_MAX_RESOLUTION = 1201;
inline constexpr int CONTROL_ID_MAX_FPS = 1202;
inline constexpr int CONTROL_ID_RECORD_SYSTEM_AUDIO = 1203;
inline constexpr int CONTROL_ID_RECORD_MIC_AUDIO = 1204;
inline constexpr int CONTROL_ID_HOTKEY_SCREENSHOT = 1301;
inline constexpr int CONTROL_ID_HOTKEY_VIDEO = 1302;

// The window style bits the table uses, with the values windows.h gives
// them (the Windows side checks that they agree).
namespace control_style {
inline constexpr uint32_t CHILD = 0x40000000;          // WS_CHILD
inline constexpr uint32_t VISIBLE = 0x10000000;        // WS_VISIBLE
inline constexpr uint32_t CLIP_SIBLINGS = 0x04000000;  // WS_CLIPSIBLINGS
inline constexpr uint32_t TAB_STOP = 0x00010000;       // WS_TABSTOP
inline constexpr uint32_t AUTO_HSCROLL = 0x0080;       // ES_AUTOHSCROLL
inline constexpr uint32_t PASSWORD = 0x0020;           // ES_PASSWORD
inline constexpr uint32_t AUTO_CHECKBOX = 0x0003;      // BS_AUTOCHECKBOX
inline constexpr uint32_t DROP_DOWN_LIST = 0x0003;     // CBS_DROPDOWNLIST
inline constexpr uint32_t PUSH_BUTTON = 0x0000;        // BS_PUSHBUTTON
inline constexpr uint32_t EX_CLIENT_EDGE = 0x0200;     // WS_EX_CLIENTEDGE
}  // namespace control_style

// Which of the window state's lists holds a control.
enum class ControlList { None, General, Advanced, Hotkeys };

struct ControlRect {
    int x, y, width, height;
    friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

struct ControlSpec {
    ControlList list;
    std::string_view class_name;
    int id;
    std::string_view text;
    uint32_t ex_style;
    uint32_t style;
    ControlRect rect;
    bool bold = false;
    std::span<const std::string_view> items = {};  // a drop-down list's items
};

inline constexpr std::string_view SETTINGS_TAB_NAMES[] = {"General", "Advanced", "Hotkeys"};

// Every child window of the settings window, in creation order. A control's
// position in its list is its position among the rows of that list.
std::span<const ControlSpec> settings_controls();

// The rows of one list, in order.
std::span<const ControlSpec> controls_of(ControlList list);

// Where the control with `id` stands in the list that holds it; nothing for
// an id on no list, one the table does not hold, or 0 (the labels').
struct ControlPlace {
    ControlList list;
    size_t position;
};
std::optional<ControlPlace> control_place(int id);

// Initial selections from the loaded settings.
int resolution_item(std::string_view max_resolution);
int fps_item(uint32_t max_fps);
int compression_item(std::string_view image_compression);

// What Save writes for a list's selection (-1 for none).
std::string resolution_for_item(int item);
uint32_t fps_for_item(int item);
std::string_view compression_for_item(int item);

// A hotkey box's text, trimmed; the action's default when that is empty.
std::string hotkey_text_for_box(std::string_view box_text, std::string_view default_text);

// Where WM_SIZE moves the tab control and the two push buttons for a client
// area of that size; a control left empty stays where it is.
struct SettingsLayout {
    std::optional<ControlRect> tabs, save, cancel;
};
SettingsLayout settings_layout(uint32_t width, uint32_t height);

// The painted heading and version text, and their rectangles (left, top,
// right, bottom) for a client area whose right edge is `client_right`.
inline constexpr std::string_view SETTINGS_HEADING = "Orvindale Preferences";
// The class's own background (the stock light grey), the painted client
// area, the heading and the version.
inline constexpr Colour SETTINGS_CLASS_BACKGROUND = colour_hex(0xC0C0C0);
inline constexpr Colour SETTINGS_BACKGROUND = colour_hex(0xF0F0F0);
inline constexpr Colour SETTINGS_HEADING_COLOUR = colour_hex(0x333333);
inline constexpr Colour SETTINGS_VERSION_COLOUR = colour_hex(0x666666);
std::string settings_version_text();
struct TextRect {
    int left, top, right, bottom;
    friend bool operator==(const TextRect&, const TextRect&) = default;
};
inline constexpr TextRect SETTINGS_HEADING_RECT{18, 12, 300, 44};
TextRect settings_version_rect(int client_right);

}  // namespace orv
