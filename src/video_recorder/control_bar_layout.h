// The recording control bar's geometry, look and texts: where it sits above
// the selection, which element an x coordinate belongs to, and the labels,
// status texts and colours for a given state. No platform calls, so the
// rules are tested natively; control_bar_win.cpp only draws them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/colour.h"

namespace orv {

inline constexpr int32_t CONTROL_BAR_WIDTH = 370;
inline constexpr int32_t CONTROL_BAR_HEIGHT = 44;
inline constexpr uint8_t CONTROL_BAR_OPACITY = 245;

// Values of CONTROL_BAR_HOVER.
enum class BarElement : uint32_t { None = 0, Sound = 1, Pause = 2, Stop = 3, Status = 4 };

// Client coordinates; right and bottom exclusive.
struct BarRect {
    int32_t left, top, right, bottom;
    friend bool operator==(const BarRect&, const BarRect&) = default;
};

inline constexpr BarRect BAR_RECT{0, 0, CONTROL_BAR_WIDTH, CONTROL_BAR_HEIGHT};
inline constexpr BarRect SOUND_BUTTON_RECT{6, 5, 84, 39};
inline constexpr BarRect PAUSE_BUTTON_RECT{88, 5, 174, 39};
inline constexpr BarRect STOP_BUTTON_RECT{178, 5, 252, 39};
inline constexpr BarRect STATUS_PANEL_RECT{256, 5, 364, 39};

// Where an element's text goes: its rectangle with the top 7 pixels lower
// (the text is centred horizontally only).
BarRect text_rect(const BarRect& painted);

struct BarPosition {
    int32_t left, top;
    friend bool operator==(const BarPosition&, const BarPosition&) = default;
};

// The bar's top-left corner for a selection whose left and top are x and y,
// on the virtual desktop (vx, vy, vw, vh): 10 pixels above the selection,
// inside it when the selection starts within 54 pixels of y = 0, pulled
// back when it would leave the desktop on the right or at the bottom.
BarPosition control_bar_position(int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t vw, int32_t vh);

// The element whose column holds client x (the unsigned low 16 bits of a
// mouse message's lparam); y plays no part. The status panel's column
// reaches one pixel beyond its painted rectangle.
BarElement bar_element_at(uint16_t x);

inline constexpr Colour BAR_BACKGROUND = colour_hex(0x121418);
inline constexpr Colour STATUS_PANEL_FILL = colour_hex(0x0D0F12);
inline constexpr Colour BAR_FRAME = colour_hex(0x3A3A3A);
inline constexpr Colour BUTTON_LABEL_COLOUR = colour_hex(0xFFFFFF);

struct ButtonLook {
    std::string_view label;  // UTF-8
    Colour fill, frame;
};

ButtonLook sound_button_look(bool sound_on, bool hovered);
ButtonLook pause_button_look(bool paused, bool hovered);
ButtonLook stop_button_look(bool hovered);

struct StatusLook {
    std::string text;  // UTF-8
    Colour colour;
};

// The status panel: a hint for the hovered button, otherwise "❚❚ PAUSED"
// or the countdown "● REC (<secs>s)".
StatusLook status_look(uint32_t hover, bool sound_on, bool paused, uint32_t remaining_secs);

}  // namespace orv
