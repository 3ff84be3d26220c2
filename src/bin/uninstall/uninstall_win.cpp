#include "bin/uninstall/uninstall.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <optional>
#include <string>

#include "base/file_io.h"
#include "base/install_layout.h"
#include "base/message_box.h"
#include "base/process.h"
#include "base/program_start.h"
#include "base/system_text.h"

namespace orv {
namespace {

// The outside programs are console programs: started from this windowed
// one, each would otherwise open a console window of its own.
constexpr StartOptions HIDDEN{CREATE_NO_WINDOW};

int message_box(std::wstring_view title, std::wstring_view text, unsigned style) {
    return show_message_box(title, text, style);
}

// Runs the system's own program to its end, its output discarded; nothing
// when it could not be started. It comes from the system folder: this
// program runs elevated, and a copy of the same name beside it (in a
// download folder, say) must not get those rights.
std::optional<DWORD> run_hidden(const ProgramRun& run) {
    auto result = run_system_program(run.program, run.args, HIDDEN);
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

void delete_file_if_present(const std::wstring& path) {
    if (path_exists(path)) DeleteFileW(path.c_str());
}

void remove_as_administrator() {
    for (const auto& run : end_program_runs()) (void)run_hidden(run);
    const auto start_menu = start_menu_folder(environment_text(PROGRAM_DATA_VARIABLE));
    if (start_menu && path_exists(*start_menu)) remove_directory_tree(*start_menu);
    for (const auto& path :
         desktop_shortcut_paths(environment_text(USER_PROFILE_VARIABLE), environment_text(PUBLIC_VARIABLE)))
        delete_file_if_present(path);
    (void)run_hidden(registry_removal());
    for (const auto& path : install_file_paths(DEFAULT_INSTALL_DIR)) delete_file_if_present(path);
    // This program may lie in the install folder, so the folder can only go
    // once it has ended: the interpreter outlives it and waits two seconds.
    (void)start_detached_system_command_line(L"cmd", delayed_removal_command_line(DEFAULT_INSTALL_DIR),
                                             HIDDEN);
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
