#include <windows.h>

#include "capture_action.h"
#include "client_mode.h"
#include "daemon.h"
#include "launch_mode.h"
#include "message_box.h"
#include "program_start.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Whatever escapes (an allocation failure in the one-shot client's own
    // capture, say) is shown as the program's error; the exit code stays 0.
    try {
        orv::make_dpi_aware();
        if (orv::is_daemon_launch(orv::command_line_arguments())) return orv::run_daemon_mode();
        orv::run_client_mode();
    } catch (...) {
        try {
            orv::show_error_box(orv::MAIN_ERROR_TITLE, "Error: " + orv::escaped_exception_text());
        } catch (...) {
        }
    }
    return 0;
}
