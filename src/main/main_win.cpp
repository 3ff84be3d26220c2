#include <windows.h>

#include "base/message_box.h"
#include "base/program_start.h"
#include "main/capture_action.h"
#include "main/client_mode.h"
#include "main/daemon.h"
#include "main/launch_mode.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Whatever escapes (an allocation failure in the one-shot client's own
    // capture, say) is shown as the program's error; the exit code stays 0.
    try {
        orv::make_dpi_aware();
        if (orv::is_daemon_launch(orv::command_line_arguments())) return orv::run_daemon_mode();
        orv::run_client_mode();
    } catch (...) {
        orv::show_escaped_exception(orv::MAIN_ERROR_TITLE, "Error: ");
    }
    return 0;
}
