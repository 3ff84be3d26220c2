// Geometry, hit zones and colours of the overlay's choice toolbar. Portable:
// no Windows calls, so it is tested natively.
#pragma once

#include <array>
#include <cstdint>

#include "ui/colour.h"

namespace orv {

inline constexpr int32_t TOOLBAR_WIDTH = 260;
inline constexpr int32_t TOOLBAR_HEIGHT = 40;

// Screen rectangle; right and bottom are left + 260 and top + 40.
struct ToolbarRect {
    int32_t left, top, right, bottom;
};

// Where the toolbar of the selection (x, y, width, height) goes on the
// virtual desktop (vx, vy, vw, vh): centred below the selection, kept 10
// pixels inside the left and right edges (the left edge wins when the desktop
// is too narrow), and moved above the selection when it would come within 10
// pixels of the bottom edge.
ToolbarRect toolbar_rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t vx, int32_t vy,
                         int32_t vw, int32_t vh);

// True when the point lies on the toolbar, both ends included (one pixel
// more each way than the painted area).
bool on_toolbar(const ToolbarRect& toolbar, int32_t px, int32_t py);

// The toolbar part under a pointer: 0 none, 1 Snap, 2 Video, 3 Cancel.
enum ToolbarHover : uint32_t { HOVER_NONE = 0, HOVER_SNAP = 1, HOVER_VIDEO = 2, HOVER_CANCEL = 3 };

// The button whose zone holds the point, or HOVER_NONE off the toolbar. The
// zones cover the whole toolbar: each gap belongs to the button on its left,
// the margins to the nearest button of their row or column.
uint32_t toolbar_hit(const ToolbarRect& toolbar, int32_t px, int32_t py);

struct ToolbarButtonStyle {
    uint32_t hover_value;
    int32_t left, top, right, bottom;  // painted rectangle relative to the toolbar's corner
    const char* label;                 // UTF-8
    Colour text_colour;
    Colour fill, fill_hovered;
    Colour frame, frame_hovered;
};

inline constexpr std::array<ToolbarButtonStyle, 3> TOOLBAR_BUTTONS{{
    {HOVER_SNAP, 5, 5, 85, 35, "\xF0\x9F\x93\xB7 Snap", colour_hex(0xFFFFFF), colour_hex(0x1A491E),
     colour_hex(0x24632B), colour_hex(0x29A832), colour_hex(0x3EE04A)},
    {HOVER_VIDEO, 90, 5, 175, 35, "\xF0\x9F\x8E\xA5 Video", colour_hex(0xFFFFFF), colour_hex(0x70450A),
     colour_hex(0x9C600E), colour_hex(0xD18B1B), colour_hex(0xFAA521)},
    {HOVER_CANCEL, 180, 5, 255, 35, "\xE2\x9C\x95 Cancel", colour_hex(0xE0E0E0), colour_hex(0x7E1C1E),
     colour_hex(0xB8282B), colour_hex(0xB82D30), colour_hex(0xFF4145)},
}};

inline constexpr Colour TOOLBAR_FILL = colour_hex(0x121418);
inline constexpr Colour TOOLBAR_FRAME = colour_hex(0x3A3A3A);
inline constexpr Colour SELECTION_FRAME = colour_hex(0x00FFFF);

}  // namespace orv
