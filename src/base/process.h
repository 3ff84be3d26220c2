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
// Both starts below take a program given by name alone ("where.exe", "cmd")
// from the caller's own folder, the system folders or the path, never from
// the current folder; a program given with a folder is started as it stands.
// The child inherits its standard handles and no other handle.

struct ProcessOutput {
    DWORD exit_code = 0;
    std::string out, err;
};

// How a program is started, beyond its command line.
struct StartOptions {
    // Added to CreateProcessW's creation flags: CREATE_NO_WINDOW keeps a
    // console program started from a windowed one from showing a console.
    DWORD creation_flags = 0;
};

// Runs the program with the arguments, its standard input the null device
// and its standard output and error collected through pipes, and waits for
// it. The program is a path or a bare name, found by the system's search for
// executables. An error means the program could not be started or its output
// could not be collected (the system's error).
Result<ProcessOutput> run_captured_process(const std::wstring& program, const std::vector<std::wstring>& args,
                                           const StartOptions& options = {});

// Starts the program at that path without waiting for it; its handles are
// closed at once and it inherits the caller's standard handles. Gives false
// when it could not be started.
bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& args,
                            const StartOptions& options = {});

// As start_detached_process, for a command line taken as it stands (for a
// program such as cmd that reads its own quotes): the program is its first
// word, found by the system's search for executables.
bool start_detached_command_line(std::wstring command_line, const StartOptions& options = {});

// Leaves the current folder out of the search for a program started by name,
// for this process and the programs it starts: a program planted in the
// folder a user started us from must not run in place of a system one (with
// our rights, which may be an administrator's). The program's own folder
// and the search path are still searched.
void exclude_current_folder_from_program_search() noexcept;
#endif

}  // namespace orv
