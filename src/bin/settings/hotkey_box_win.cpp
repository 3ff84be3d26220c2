#include "base/system_text.h"
#include "bin/settings/settings_window.h"
#include "hotkey.h"

namespace orv {
namespace {

// Pressed alone these change nothing: the box waits for the key they go with.
bool is_modifier_or_lock_key(UINT key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_LWIN:
        case VK_RWIN:
            return true;
        default:
            return key >= VK_LSHIFT && key <= VK_RMENU;
    }
}

bool held(int virtual_key) {
    return (GetKeyState(virtual_key) & 0x8000) != 0;
}

LRESULT forward(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
    const WNDPROC base = settings_window_state().base_edit_proc;
    return base ? CallWindowProcW(base, box, message, wparam, lparam)
                : DefWindowProcW(box, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK hotkey_edit_wnd_proc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const UINT key = LOWORD(wparam);
            if (key == VK_BACK || key == VK_DELETE) {
                SetWindowTextW(box, L"");
                return 0;
            }
            if (is_modifier_or_lock_key(key)) return 0;
            if (key == VK_ESCAPE) return forward(box, message, wparam, lparam);
            try {
                const auto text = format_hotkey(held(VK_CONTROL), held(VK_MENU), held(VK_SHIFT),
                                                held(VK_LWIN) || held(VK_RWIN), key);
                // A key without a name leaves the box as it was.
                if (text) SetWindowTextW(box, widen(*text).c_str());
            } catch (...) {
                // Out of memory: the box keeps its text.
            }
            return 0;
        }
        // The box never takes typed characters.
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            return 0;
        default:
            return forward(box, message, wparam, lparam);
    }
}

}  // namespace orv
