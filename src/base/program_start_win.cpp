#include "base/program_start.h"

#include <windows.h>
#include <shellapi.h>

#include "base/file_io.h"
#include "base/process.h"
#include "base/system_text.h"

namespace orv {

void make_dpi_aware() noexcept {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

std::vector<std::wstring> command_line_arguments() {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

bool start_sibling_program(std::wstring_view file_name, const std::vector<std::wstring>& args) {
    const auto self = executable_path();
    if (!self) return false;
    const std::wstring program = sibling_path(*self, file_name);
    return path_exists(program) && start_detached_process(program, args);
}

}  // namespace orv
