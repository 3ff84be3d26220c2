#include <windows.h>

#include "client_mode.h"
#include "daemon.h"
#include "launch_mode.h"
#include "program_start.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    orv::make_dpi_aware();
    if (orv::is_daemon_launch(orv::command_line_arguments())) return orv::run_daemon_mode();
    orv::run_client_mode();
    return 0;
}
