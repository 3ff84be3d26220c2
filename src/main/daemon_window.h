// The daemon's hidden window: its class, its two global hotkeys, the tray
// icon's messages and menu, and the message the pipe server posts to reload
// the settings. Windows only.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "base/win_handle.h"
#include "settings.h"

namespace orv {

inline constexpr wchar_t DAEMON_CLASS_NAME[] = L"OrvindaleDaemonClass";
inline constexpr wchar_t DAEMON_WINDOW_TITLE[] = L"Orvindale Daemon";

inline constexpr int HOTKEY_ID_SCREENSHOT = 1001;
inline constexpr int HOTKEY_ID_VIDEO = 1002;
inline constexpr UINT WM_TRAY_CALLBACK = WM_USER + 101;  // 0x465
inline constexpr UINT WM_RELOAD_SETTINGS = WM_USER + 102;

LRESULT CALLBACK daemon_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Replaces the window's two hotkeys by those of the texts; a text that does
// not parse or a combination that is taken leaves its hotkey off. Only on
// the window's own thread.
void register_hotkeys(HWND window, const HotkeySettings& hotkeys);

// Inserts the tray menu's entries for these hotkey texts into the menu.
void fill_tray_menu(HMENU menu, const HotkeySettings& hotkeys);

}  // namespace orv
#endif
