#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/message_box.h"
#include "base/system_text.h"
#include "main/capture_action.h"
#include "main/daemon.h"
#include "main/daemon_window.h"
#include "main/pipe_server.h"
#include "pipe.h"
#include "ui/window.h"
#include "version.h"

namespace orv {

std::atomic<bool> DAEMON_RUNNING{false};

namespace {

// The tray icon record, filled in full so that NIM_DELETE names the same icon.
NOTIFYICONDATAW tray_icon_data(HWND window, HICON icon) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAY_CALLBACK;
    data.hIcon = icon;
    const std::wstring tip = L"Orvindale v" + widen(ORVINDALE_VERSION_TEXT);
    wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
    return data;
}

Result<int> daemon_main() {
    // The pipe comes first: a daemon that finds its name held by another
    // daemon ends here, before it shows a second tray icon and menu. A pipe
    // that fails for another reason is reported by the pipe thread, and the
    // daemon runs on without it.
    bool name_held = false;
    auto pipe = create_command_pipe(PIPE_NAME, &name_held);
    if (!pipe && name_held) {
        report_pipe_failure(pipe.error());
        return 0;
    }

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!instance) return last_system_error();

    // The icon comes from the resources and needs no freeing.
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    register_window_class({DAEMON_CLASS_NAME, daemon_wnd_proc, colour_hex(0x000000)});

    HWND window = CreateWindowExW(0, DAEMON_CLASS_NAME, DAEMON_WINDOW_TITLE, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return AppError("Failed to create daemon window");
    ShowWindow(window, SW_HIDE);

    NOTIFYICONDATAW tray = tray_icon_data(window, icon);
    Shell_NotifyIconW(NIM_ADD, &tray);

    try {
        std::thread(pipe_server_thread, window, std::move(pipe)).detach();
    } catch (const std::system_error& error) {
        // Without the pipe the suite's other programs cannot reach this
        // daemon; ending with a failure code tells whoever started it.
        Shell_NotifyIconW(NIM_DELETE, &tray);
        write_standard_error(std::string("Error: Failed to start IPC server thread: ") + error.what() + "\n");
        return 1;
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Shell_NotifyIconW(NIM_DELETE, &tray);
    return 0;
}

}  // namespace

int run_daemon_mode() {
    DAEMON_RUNNING.store(true);
    auto code = daemon_main();
    if (!code) {
        show_error_box(MAIN_ERROR_TITLE, "Error: " + code.error().to_string());
        return 0;
    }
    return *code;
}

}  // namespace orv
