#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "daemon.h"
#include "launch_mode.h"

namespace {

// Per-monitor DPI awareness v2, so the overlay and the captures work in
// physical pixels on every monitor; a failure changes nothing else.
void make_dpi_aware() { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }

std::vector<std::wstring> command_line_arguments() {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    make_dpi_aware();
    if (orv::is_daemon_launch(command_line_arguments())) return orv::run_daemon_mode();
    orv::run_client_mode();
    return 0;
}
