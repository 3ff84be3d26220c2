// The settings window's state and procedures, shared by its three Windows
// files: the window itself, the hotkey boxes and Save. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/win_handle.h"

namespace orv {

// Everything the window keeps, local to the UI thread and reset as a whole
// in one place (reset_settings_window_state) before the window is made.
struct SettingsWindowState {
    UniqueFont normal_font;
    UniqueFont bold_font;
    HWND tab_control = nullptr;
    HWND save_button = nullptr;
    HWND cancel_button = nullptr;
    HWND api_key_edit = nullptr;
    // The key box's text as the window filled it in, so Save can tell
    // whether the user edited it.
    std::wstring api_key_shown;
    // Each tab's controls in creation order; Save reads them by position.
    std::vector<HWND> general_controls;
    std::vector<HWND> advanced_controls;
    std::vector<HWND> hotkey_controls;
    // The edit control's own procedure, which the hotkey boxes forward to.
    WNDPROC base_edit_proc = nullptr;
};

SettingsWindowState& settings_window_state() noexcept;
void reset_settings_window_state();

LRESULT CALLBACK settings_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK hotkey_edit_wnd_proc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

struct GeneralSettings;
struct VideoSettings;
struct HotkeySettings;

// Save's readers of the three tabs, each taking its controls by position.
// read_general_tab also makes or removes the desktop shortcuts.
void read_general_tab(GeneralSettings& general);
void read_advanced_tab(VideoSettings& video);
void read_hotkeys_tab(HotkeySettings& hotkeys);

// "Save & Close": writes both files, sets the desktop shortcuts, shows at
// most one error box, asks a running daemon to reload and destroys the
// window.
void save_and_close(HWND window);

// The program: the window and its message loop. Gives the exit code.
int settings_main();

}  // namespace orv
