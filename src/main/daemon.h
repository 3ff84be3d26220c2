// The tray daemon: its window, the pipe server and the two modes of the main
// program. Windows only.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "app_error.h"
#include "config.h"
#include "settings.h"
#include "tray_menu.h"
#include "win_handle.h"

namespace orv {

// Set first thing in daemon mode and never cleared; the pipe server serves
// only while it is set.
extern std::atomic<bool> DAEMON_RUNNING;

inline constexpr wchar_t DAEMON_CLASS_NAME[] = L"OrvindaleDaemonClass";
inline constexpr wchar_t DAEMON_WINDOW_TITLE[] = L"Orvindale Daemon";

inline constexpr int HOTKEY_ID_SCREENSHOT = 1001;
inline constexpr int HOTKEY_ID_VIDEO = 1002;
inline constexpr UINT WM_TRAY_CALLBACK = WM_USER + 101;  // 0x465
inline constexpr UINT WM_RELOAD_SETTINGS = WM_USER + 102;

// Client mode: hands the daemon a screenshot request, or takes the
// screenshot itself after starting a daemon.
void run_client_mode();

// Daemon mode; gives the process exit code.
int run_daemon_mode();

LRESULT CALLBACK daemon_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Replaces the window's two hotkeys by those of the texts; a text that does
// not parse or a combination that is taken leaves its hotkey off. Only on
// the window's own thread.
void register_hotkeys(HWND window, const HotkeySettings& hotkeys);

// Inserts the tray menu's entries for these hotkey texts into the menu.
void fill_tray_menu(HMENU menu, const HotkeySettings& hotkeys);

// The configuration, or the default one when it does not load (not shown).
Config load_config_or_default();

// The single pipe instance the daemon serves.
Result<UniqueFile> create_pipe_server();

// Waits for one client and reads its one command byte; nothing when the
// client sent no byte, or more than one, or the wait failed. The instance is
// disconnected again in every case.
std::optional<uint8_t> read_pipe_command(HANDLE pipe);

// The pipe thread's body; returns only when the pipe cannot be created.
void pipe_server_thread(HWND window) noexcept;

}  // namespace orv
#endif
