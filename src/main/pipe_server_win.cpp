#include <windows.h>

#include <string>

#include "capture_action.h"
#include "daemon.h"
#include "daemon_window.h"
#include "message_box.h"
#include "pipe.h"
#include "pipe_server.h"

namespace orv {

Result<UniqueFile> create_pipe_server(bool* name_held) {
    return create_command_pipe(PIPE_NAME, name_held);
}

void report_pipe_failure(const AppError& error) {
    write_standard_error("Failed to start IPC server: " + error.message() + "\n");
}

std::optional<uint8_t> read_pipe_command(HANDLE pipe, unsigned& failed_waits) {
    return read_command_byte(pipe, failed_waits);
}

void pipe_server_thread(HWND window, Result<UniqueFile> pipe) noexcept {
    try {
        if (!pipe) {
            report_pipe_failure(pipe.error());
            return;
        }
        unsigned failed_waits = 0;
        while (DAEMON_RUNNING.load()) {
            const auto command = read_pipe_command(pipe->get(), failed_waits);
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
        // Allocation failure outside a capture; the daemon goes on without
        // its pipe.
    }
}

}  // namespace orv
