// Running one of the suite's programs as a user would: a copy of the
// executable in a fresh folder (so nothing else lies beside it), its own data
// folder through APPDATA, standard error collected in a file. Plus the
// finders for the windows and message boxes the programs show.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/win_handle.h"
#include "support/temp_dir.h"

namespace orv::test {

// The folder the tests, helpers and programs are built into.
std::wstring bin_folder();

class ProgramUnderTest {
public:
    // Copies `exe_name` from the bin folder into a fresh app folder.
    explicit ProgramUnderTest(const std::wstring& exe_name);
    ~ProgramUnderTest();  // ends every process still running that it started
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    const std::wstring& exe() const { return exe_; }
    std::wstring app_folder() const { return root_.file(L"app"); }
    // The program's data folder: "Orvindale" in its APPDATA.
    std::wstring data_dir() const { return root_.file(L"appdata") + L"\\Orvindale"; }
    std::wstring data_file(const std::wstring& name) const { return data_dir() + L"\\" + name; }
    void write_data_file(const std::wstring& name, const std::string& text) const;
    // Copies another built program beside this one, under `as_name`.
    void copy_beside(const std::wstring& exe_name, const std::wstring& as_name) const;

    // An environment variable for the runs started after this: set to the
    // value, or removed with nothing. APPDATA is the program's own.
    void set_environment(const std::wstring& name, std::optional<std::wstring> value);
    // The current folder of the runs started after this; the app folder
    // when not set.
    void set_current_folder(const std::wstring& folder) { current_folder_ = folder; }

    // Runs started after this get no console, as when the shell starts a
    // windowed program (under Wine they would otherwise share the tests'
    // console, and so would the console programs they start).
    void set_without_console() { without_console_ = true; }

    // Starts one more process of the program; gives its index (0, 1, ...).
    size_t start(const std::vector<std::wstring>& args);
    DWORD process_id(size_t index = 0) const { return runs_.at(index).id; }
    HANDLE process(size_t index = 0) const { return runs_.at(index).process.get(); }
    // The exit code once the process has ended within the time.
    std::optional<DWORD> wait_exit(size_t index = 0,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool running(size_t index = 0) const;
    void kill(size_t index = 0);
    // What the process wrote to standard error so far.
    std::string standard_error(size_t index = 0) const;

private:
    struct Run {
        UniqueHandleNull process;
        DWORD id = 0;
        std::wstring stderr_path;
    };
    TempDir root_;
    std::wstring exe_;
    std::vector<Run> runs_;
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment_;
    std::wstring current_folder_;
    bool without_console_ = false;
};

// The first top-level window of the class (and title, when given) that
// belongs to the process, visible or not; null when none appears in time.
HWND wait_for_process_window(DWORD process_id, const wchar_t* class_name, const wchar_t* title = nullptr,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A message box ("#32770") by its title, of any process.
HWND wait_for_message_box(const wchar_t* title, std::chrono::milliseconds timeout = std::chrono::seconds(10));
std::wstring message_box_text(HWND box);
// True when the box has a button of this id (IDOK, IDCANCEL, ...).
bool message_box_has_button(HWND box, int id);
// Presses the button and waits for the box to close.
bool press_message_box_button(HWND box, int id);

// The pipe's server end for tests that stand in for the daemon.
struct FakeDaemonPipe {
    UniqueFile pipe;
    // Waits for one client and gives the bytes of its message (up to 16).
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(10));
};
FakeDaemonPipe listen_as_daemon();

// Opens the pipe as a client and writes the bytes; false when no daemon
// listened.
bool send_pipe_bytes(const std::string& bytes);

}  // namespace orv::test
