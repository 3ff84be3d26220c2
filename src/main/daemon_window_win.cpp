#include <windows.h>

#include "base/file_io.h"
#include "base/message_box.h"
#include "base/program_start.h"
#include "base/system_text.h"
#include "hotkey.h"
#include "main/capture_action.h"
#include "main/daemon_window.h"
#include "main/tray_menu.h"

namespace orv {

void register_hotkeys(HWND window, const HotkeySettings& hotkeys) {
    // Both go before either is set again: if the user swaps the two combinations, the first would
    // otherwise ask for one that the second still holds. On the first call nothing is registered
    // and these fail harmlessly.
    UnregisterHotKey(window, HOTKEY_ID_SCREENSHOT);
    UnregisterHotKey(window, HOTKEY_ID_VIDEO);
    // A text of modifiers alone, such as "Ctrl+Shift", names no key, so parse_hotkey gives nothing
    // and the hotkey stays off.
    if (const auto binding = parse_hotkey(hotkeys.screenshot))
        RegisterHotKey(window, HOTKEY_ID_SCREENSHOT, binding->modifiers, binding->virtual_key);
    if (const auto binding = parse_hotkey(hotkeys.video))
        RegisterHotKey(window, HOTKEY_ID_VIDEO, binding->modifiers, binding->virtual_key);
}

void fill_tray_menu(HMENU menu, const HotkeySettings& hotkeys) {
    UINT position = 0;
    for (const auto& entry : tray_menu_entries(hotkeys)) {
        // A failed insertion leaves the entry out; the menu is shown anyway.
        if (entry.separator) {
            InsertMenuW(menu, position++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        } else {
            const std::wstring text = widen(entry.text);
            InsertMenuW(menu, position++, MF_BYPOSITION | MF_STRING, entry.id, text.c_str());
        }
    }
}

namespace {

void show_tray_menu(HWND window) {
    POINT cursor{};
    if (!GetCursorPos(&cursor)) cursor = POINT{0, 0};
    // Without this the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    // The menu first: when it cannot be made, the settings are not read.
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    fill_tray_menu(menu.get(), load_settings().hotkeys);
    // The chosen id comes back as WM_COMMAND once the menu has closed.
    TrackPopupMenu(menu.get(), TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
}

}  // namespace

LRESULT CALLBACK daemon_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        switch (message) {
            case WM_CREATE:
            case WM_RELOAD_SETTINGS:
                register_hotkeys(window, load_settings().hotkeys);
                return 0;
            case WM_DESTROY:
                UnregisterHotKey(window, HOTKEY_ID_SCREENSHOT);
                UnregisterHotKey(window, HOTKEY_ID_VIDEO);
                PostQuitMessage(0);
                return 0;
            case WM_COMMAND:
                switch (LOWORD(wparam)) {
                    case MENU_ID_SCREENSHOT:
                        run_daemon_capture(CaptureMode::Screenshot);
                        break;
                    case MENU_ID_VIDEO:
                        run_daemon_capture(CaptureMode::Video);
                        break;
                    case MENU_ID_SETTINGS:
                        start_sibling_program(L"orvindale-settings.exe", {});
                        break;
                    case MENU_ID_EXIT:
                        DestroyWindow(window);
                        break;
                    default:
                        break;
                }
                return 0;
            case WM_HOTKEY:
                if (wparam == HOTKEY_ID_SCREENSHOT)
                    run_daemon_capture(CaptureMode::Choose);
                else if (wparam == HOTKEY_ID_VIDEO)
                    run_daemon_capture(CaptureMode::Video);
                return 0;
            case WM_TRAY_CALLBACK:
                switch (LOWORD(lparam)) {
                    case WM_LBUTTONDBLCLK:
                        run_daemon_capture(CaptureMode::Choose);
                        break;
                    case WM_RBUTTONUP:
                        show_tray_menu(window);
                        break;
                    default:
                        break;
                }
                return 0;
            default:
                break;
        }
    } catch (...) {
        // Only allocation can throw here (captures report their own); the
        // request is dropped, and the user is told.
        show_escaped_exception(MAIN_ERROR_TITLE, "Error: ");
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orv
