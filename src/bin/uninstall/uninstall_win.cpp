// The uninstaller: after a confirmation, and with administrator rights
// (restarting itself elevated when it has none), it ends the suite's
// programs, deletes its Start Menu folder, desktop shortcuts, registry key
// and program files, and leaves the install folder itself to a hidden
// command interpreter that removes it once this program has ended. Nothing
// it does is reported as a failure: it always ends with exit code 0.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <optional>
#include <string>

#include "file_io.h"
#include "install_layout.h"
#include "message_box.h"
#include "process.h"
#include "program_start.h"
#include "uninstall_steps.h"
#include "win_util.h"

namespace orv {
namespace {

// The outside programs are console programs: started from this windowed
// one, each would otherwise open a console window of its own.
constexpr StartOptions HIDDEN{CREATE_NO_WINDOW};

int message_box(std::wstring_view title, std::wstring_view text, unsigned style) {
    return show_message_box(title, text, style);
}

// Runs the program to its end, its output discarded; nothing when it could
// not be started.
std::optional<DWORD> run_hidden(const ProgramRun& run) {
    auto result = run_captured_process(run.program, run.args, HIDDEN);
    if (!result) return std::nullopt;
    return result->exit_code;
}

bool has_administrator_rights() {
    const auto code = run_hidden(administrator_test());
    return code && *code == 0;
}

// The elevated copy asks for confirmation again and does the removal.
void restart_elevated() {
    const auto self = executable_path();
    if (!self) return;
    ShellExecuteW(nullptr, L"runas", self->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::optional<std::wstring> folder_below_variable(std::wstring_view variable, std::wstring_view subfolder) {
    auto base = environment_text(std::wstring(variable).c_str());
    if (!base) return std::nullopt;
    return join_path(*base, subfolder);
}

void delete_file_if_present(const std::wstring& path) {
    if (path_exists(path)) DeleteFileW(path.c_str());
}

void remove_start_menu_folder() {
    const auto folder = folder_below_variable(START_MENU_FOLDER_VARIABLE, START_MENU_SUBFOLDER);
    if (folder && path_exists(*folder)) remove_directory_tree(*folder);
}

void remove_desktop_shortcuts() {
    for (const auto& desktop : DESKTOP_FOLDERS) {
        const auto folder = folder_below_variable(desktop.variable, desktop.subfolder);
        if (!folder) continue;
        for (const auto& shortcut : DESKTOP_SHORTCUTS)
            delete_file_if_present(join_path(*folder, shortcut.file_name));
    }
}

void remove_install_files() {
    for (const auto name : INSTALL_FILES) delete_file_if_present(join_path(DEFAULT_INSTALL_DIR, name));
}

void remove_as_administrator() {
    for (const auto& run : end_program_runs()) (void)run_hidden(run);
    remove_start_menu_folder();
    remove_desktop_shortcuts();
    (void)run_hidden(registry_removal());
    remove_install_files();
    // This program may lie in the install folder, so the folder can only go
    // once it has ended: the interpreter outlives it and waits two seconds.
    (void)start_detached_command_line(delayed_removal_command_line(DEFAULT_INSTALL_DIR), HIDDEN);
}

}  // namespace

void run_uninstall() {
    make_dpi_aware();
    exclude_current_folder_from_program_search();
    if (message_box(CONFIRM_TITLE, CONFIRM_TEXT, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (!has_administrator_rights()) {
        restart_elevated();
        return;
    }
    remove_as_administrator();
    message_box(CLOSING_TITLE, CLOSING_TEXT, MB_OK | MB_ICONINFORMATION);
}

}  // namespace orv

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        orv::run_uninstall();
    } catch (...) {
        // Out of memory: the removal stops where it was; the exit code stays 0.
    }
    return 0;
}
