// Starting other programs: the Windows command line built from an argument
// list, a run that collects the program's output, and a detached start.
#pragma once

// The threads header's include of the C runtime's <process.h> finds this
// file in its place, so it includes nothing that needs threads itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "base/app_error.h"
#endif

namespace orv {

// The command line CreateProcessW is given for the program and its
// arguments, quoted so that the C runtime's parser (and CommandLineToArgvW)
// gives back exactly these arguments: an argument with blanks, tabs, line
// ends or double quotes, or an empty one, is put between double quotes,
// with its quotes and the backslashes before them escaped.
std::wstring build_command_line(std::wstring_view program, const std::vector<std::wstring>& args);

// Where one of the system's own programs lies below the system folder, by
// the name it is started as: "net" gives "net.exe", "where.exe" stays, and
// "powershell" gives "WindowsPowerShell\v1.0\powershell.exe".
std::wstring system_program_file(std::wstring_view name);

// At most this much of each output stream of a captured run is kept: the
// last bytes, where a failing program says why.
inline constexpr size_t CAPTURED_OUTPUT_LIMIT = 64 * 1024;

// The last `limit` bytes of everything appended, held in at most about
// twice that, however much goes through.
class OutputTail {
public:
    explicit OutputTail(size_t limit) : limit_(limit) {}
    void append(std::string_view bytes);
    // The bytes held now, at most twice the limit (for the tests).
    size_t held() const { return kept_.size(); }
    // The last `limit` bytes (all of them when fewer came).
    std::string take() &&;

private:
    size_t limit_;
    std::string kept_;
};

// "5 minutes", "1 second", "1500 milliseconds": the largest whole unit.
std::string duration_text(uint64_t milliseconds);

#ifdef _WIN32
// Both starts below take a program given by name alone from the caller's
// own folder, the system folders or the path, never from the current
// folder; a program given with a folder is started as it stands. The
// system's own programs (net, taskkill, cmd, where, powershell) are started
// by the *_system_* functions instead, which no file or variable can
// redirect. The child inherits its standard handles and no other handle.

struct ProcessOutput {
    DWORD exit_code = 0;
    std::string out, err;
};

// How a program is started, beyond its command line.
struct StartOptions {
    // Added to CreateProcessW's creation flags: CREATE_NO_WINDOW keeps a
    // console program started from a windowed one from showing a console.
    DWORD creation_flags = 0;
    // For a captured run: the program is ended when it has not finished
    // within this (outputs read to their end included), and the run fails.
    // INFINITE waits as long as it runs.
    DWORD time_limit_ms = INFINITE;
};

// Runs the program with the arguments, its standard input the null device
// and its standard output and error collected through pipes (the last
// CAPTURED_OUTPUT_LIMIT bytes of each kept), and waits for it. The program
// is a path or a bare name, found by the system's search for executables.
// An error means the program could not be started, its output could not be
// collected (the system's error) or it did not finish within the time limit
// (it has then been ended).
Result<ProcessOutput> run_captured_process(const std::wstring& program, const std::vector<std::wstring>& args,
                                           const StartOptions& options = {});

// The full path of one of the system's own programs in the system folder
// (GetSystemDirectoryW), by the name it is started as; nothing when the
// system folder cannot be found.
std::optional<std::wstring> system_program_path(std::wstring_view name);

// As run_captured_process, for one of the system's own programs: started
// from system_program_path, whatever lies beside this program, in the
// current folder or on the path; its command line still begins with `name`.
Result<ProcessOutput> run_system_program(std::wstring_view name, const std::vector<std::wstring>& args,
                                         const StartOptions& options = {});

// Starts the program at that path without waiting for it; its handles are
// closed at once and it inherits the caller's standard handles. Gives false
// when it could not be started.
bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& args,
                            const StartOptions& options = {});

// As start_detached_process, for one of the system's own programs (from
// system_program_path) with a command line taken as it stands, for a
// program such as cmd that reads its own quotes; the line begins with `name`.
// Its current folder is the system folder, where it finds what it starts by
// name before anything else.
bool start_detached_system_command_line(std::wstring_view name, std::wstring command_line,
                                        const StartOptions& options = {});

// Leaves the current folder out of the search for a program started by name,
// for this process and the programs it starts: a program planted in the
// folder a user started us from must not run in place of a system one (with
// our rights, which may be an administrator's). The program's own folder
// and the search path are still searched.
void exclude_current_folder_from_program_search() noexcept;
#endif

}  // namespace orv
