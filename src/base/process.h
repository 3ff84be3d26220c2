// Starting other programs: the Windows command line built from an argument
// list, a run that collects the program's output, and a detached start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "app_error.h"
#endif

namespace orv {

// The command line CreateProcessW is given for the program and its
// arguments, quoted so that the C runtime's parser (and CommandLineToArgvW)
// gives back exactly these arguments: an argument with blanks, tabs, line
// ends or double quotes, or an empty one, is put between double quotes,
// with its quotes and the backslashes before them escaped.
std::wstring build_command_line(std::wstring_view program, const std::vector<std::wstring>& args);

#ifdef _WIN32
struct ProcessOutput {
    DWORD exit_code = 0;
    std::string out, err;
};

// Runs the program with the arguments, its standard input the null device
// and its standard output and error collected through pipes, and waits for
// it. `creation_flags` go to CreateProcessW as they are (CREATE_NO_WINDOW
// keeps a console program's window from showing). An error means the
// program could not be started or its output could not be collected (the
// system's error).
Result<ProcessOutput> run_captured_process(const std::wstring& program,
                                           const std::vector<std::wstring>& args,
                                           DWORD creation_flags = 0);

// Starts the program without waiting for it; its handles are closed at once
// and it inherits the caller's standard handles. Gives false when it could
// not be started.
bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& args);
#endif

}  // namespace orv
