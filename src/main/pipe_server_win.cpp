#include <windows.h>

#include "capture_action.h"
#include "daemon.h"
#include "daemon_window.h"
#include "message_box.h"
#include "pipe.h"
#include "pipe_server.h"

namespace orv {

Result<UniqueFile> create_pipe_server() {
    // One instance only: a second daemon cannot take the name. Remote clients
    // are refused, since the pipe is for this machine's programs alone.
    UniqueFile pipe(CreateNamedPipeW(
        PIPE_NAME, PIPE_ACCESS_DUPLEX,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1024,
        1024, 0, nullptr));
    if (!pipe) return AppError("Failed to create named pipe (another instance may be running)");
    return pipe;
}

std::optional<uint8_t> read_pipe_command(HANDLE pipe) {
    // A client that connected between the creation and this wait is reported
    // as ERROR_PIPE_CONNECTED: that is a connection too.
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        DisconnectNamedPipe(pipe);
        return std::nullopt;
    }
    uint8_t byte = 0;
    DWORD read = 0;
    const BOOL ok = ReadFile(pipe, &byte, 1, &read, nullptr);
    DisconnectNamedPipe(pipe);
    if (!ok || read != 1) return std::nullopt;
    return byte;
}

void pipe_server_thread(HWND window) noexcept {
    try {
        auto pipe = create_pipe_server();
        if (!pipe) {
            write_standard_error("Failed to start IPC server: " + pipe.error().message() + "\n");
            return;
        }
        while (DAEMON_RUNNING.load()) {
            const auto command = read_pipe_command(pipe->get());
            if (!command) continue;
            switch (static_cast<PipeCommand>(*command)) {
            case PipeCommand::Screenshot:
                run_daemon_capture(CaptureMode::Screenshot);
                break;
            case PipeCommand::Video:
                run_daemon_capture(CaptureMode::Video);
                break;
            case PipeCommand::Choose:
                run_daemon_capture(CaptureMode::Choose);
                break;
            case PipeCommand::ReloadSettings:
                // Hotkeys belong to the window's thread; it registers them anew.
                PostMessageW(window, WM_RELOAD_SETTINGS, 0, 0);
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // Allocation failure only; the daemon goes on without its pipe.
    }
}

}  // namespace orv
