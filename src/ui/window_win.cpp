#include "ui/window.h"

#include <string>

#include "base/text.h"
#include "base/win_handle.h"

namespace orv {

bool register_window_class(const WindowClass& window_class) noexcept {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(module, window_class.name, &existing)) return true;

    UniqueBrush background(CreateSolidBrush(to_colorref(window_class.background)));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_class.procedure;
    wc.hInstance = module;
    wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, window_class.cursor);
    wc.hbrBackground = background.get();
    wc.lpszClassName = window_class.name;
    if (RegisterClassExW(&wc)) {
        // The class deletes its brush when it goes, at the end of the process.
        background.release();
        return true;
    }
    // Another thread may have registered it between the two calls.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void repaint(HWND window) noexcept {
    InvalidateRect(window, nullptr, FALSE);
}

void fill_rect(HDC dc, const RECT& rect, Colour colour) noexcept {
    UniqueBrush brush(CreateSolidBrush(to_colorref(colour)));
    FillRect(dc, &rect, brush.get());
}

void frame_rect(HDC dc, const RECT& rect, Colour colour) noexcept {
    UniqueBrush brush(CreateSolidBrush(to_colorref(colour)));
    FrameRect(dc, &rect, brush.get());
}

void draw_flat_button(HDC dc, const FlatButton& button) noexcept {
    fill_rect(dc, button.rect, button.fill);
    frame_rect(dc, button.rect, button.frame);
    std::u16string label;
    try {
        label = utf8_to_utf16(button.label);
    } catch (...) {
        return;  // out of memory: the button goes without its label
    }
    RECT area = button.label_area;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, to_colorref(button.text));
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(label.c_str()), static_cast<int>(label.size()), &area,
              DT_SINGLELINE | DT_CENTER | (button.label_middle ? DT_VCENTER : 0));
}

}  // namespace orv
