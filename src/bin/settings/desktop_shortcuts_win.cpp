#include <windows.h>

#include "desktop_shortcuts.h"
#include "file_io.h"
#include "install_layout.h"
#include "path.h"
#include "process.h"
#include "win_util.h"

namespace orv {
namespace {

void remove_suite_shortcuts(const std::vector<std::wstring>& folders) {
    for (const auto& folder : folders) {
        for (const auto& shortcut : DESKTOP_SHORTCUTS) {
            const std::wstring path = join_path(folder, shortcut.file_name);
            // A shortcut that cannot be deleted (the public desktop without
            // administrator rights) is left; the walk goes on.
            if (path_exists(path)) DeleteFileW(path.c_str());
        }
    }
}

// The running executable's folder when orvindale.exe lies there, otherwise
// the standard install folder.
std::wstring install_folder() {
    if (const auto self = executable_path()) {
        const size_t cut = self->find_last_of(L"\\/");
        if (cut != std::wstring::npos) {
            std::wstring folder = self->substr(0, cut);
            if (path_exists(join_path(folder, L"orvindale.exe"))) return folder;
        }
    }
    return std::wstring(DEFAULT_INSTALL_DIR);
}

}  // namespace

std::vector<std::wstring> desktop_folders() {
    const auto candidates = desktop_candidates(environment_text(L"USERPROFILE"), environment_text(L"PUBLIC"));
    return existing_without_repeats(candidates, [](const std::wstring& path) { return path_exists(path); });
}

bool desktop_shortcuts_present() {
    for (const auto& folder : desktop_folders()) {
        bool all = true;
        for (const auto& shortcut : DESKTOP_SHORTCUTS) {
            if (!path_exists(join_path(folder, shortcut.file_name))) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

void set_desktop_shortcuts(bool enabled) {
    const std::vector<std::wstring> folders = desktop_folders();
    if (!enabled) {
        remove_suite_shortcuts(folders);
        return;
    }
    if (folders.empty()) return;
    const std::wstring target_folder = folders.front();
    remove_suite_shortcuts(folders);

    const std::wstring script =
        widen(shortcut_script(shortcut_script_paths(target_folder, install_folder())));
    // Nothing is reported: a missing PowerShell, its exit code and its
    // output are all dropped, and the shortcuts' presence is the record.
    // Windows PowerShell from the system folder, never a copy of that name
    // beside this program or on the path.
    (void)run_system_program(L"powershell", powershell_arguments(script), StartOptions{CREATE_NO_WINDOW});
}

}  // namespace orv
