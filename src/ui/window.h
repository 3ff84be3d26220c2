// What every window class of the programs shares: registering the class
// once per process, the colour conversion, the repaint request and the flat
// button the overlay's toolbar and the recording bar both draw. Windows only.
#pragma once

#include <windows.h>

#include <string_view>

#include "ui/colour.h"

namespace orv {

inline COLORREF to_colorref(Colour colour) {
    return RGB(colour.r, colour.g, colour.b);
}

struct WindowClass {
    const wchar_t* name;
    WNDPROC procedure;
    Colour background;
    const wchar_t* cursor = IDC_ARROW;  // a system cursor
};

// Registers the class for the program's module unless a class of that name
// is already registered there, so the first procedure given for a name
// stays. The class carries the program's icon 1, redraws whole on a resize
// and owns its background brush for the rest of the process. True when the
// class is registered after the call.
bool register_window_class(const WindowClass& window_class) noexcept;

// Asks for the whole window to be painted again, without erasing first.
void repaint(HWND window) noexcept;

// A flat button: `rect` filled, its inside edge framed, and the label on one
// line centred across `label_area`, and down it when `label_middle` (from
// its top otherwise), in the font selected into the DC.
struct FlatButton {
    RECT rect;
    RECT label_area;
    bool label_middle;
    Colour fill, frame, text;
    std::string_view label;  // UTF-8
};
void draw_flat_button(HDC dc, const FlatButton& button) noexcept;

// Fills the rectangle, or draws a one-pixel line along its inside edge, in
// one colour.
void fill_rect(HDC dc, const RECT& rect, Colour colour) noexcept;
void frame_rect(HDC dc, const RECT& rect, Colour colour) noexcept;

}  // namespace orv
