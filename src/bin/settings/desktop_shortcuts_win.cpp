#include <windows.h>

#include <algorithm>
#include <optional>

#include "base/file_io.h"
#include "base/install_layout.h"
#include "base/path.h"
#include "base/process.h"
#include "base/system_text.h"
#include "base/win_handle.h"
#include "bin/settings/desktop_shortcuts.h"

namespace orv {
namespace {

// Which file a path names, whatever the path's spelling: the volume and the
// file's index on it. Nothing when the file cannot be opened.
struct FileIdentity {
    DWORD volume = 0, index_high = 0, index_low = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> file_identity(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Deletes the suite's shortcuts from the folders, except the files named in
// `keep` (reached through another spelling of their folder too).
void remove_suite_shortcuts(const std::vector<std::wstring>& folders,
                            const std::vector<FileIdentity>& keep = {}) {
    for (const auto& folder : folders) {
        for (const auto& shortcut : DESKTOP_SHORTCUTS) {
            const std::wstring path = join_path(folder, shortcut.file_name);
            if (!path_exists(path)) continue;
            if (!keep.empty()) {
                const auto identity = file_identity(path);
                if (!identity || std::find(keep.begin(), keep.end(), *identity) != keep.end()) continue;
            }
            // A shortcut that cannot be deleted (the public desktop without
            // administrator rights) is left; the walk goes on.
            DeleteFileW(path.c_str());
        }
    }
}

// The three shortcuts in the folder, or nothing when one is missing.
std::optional<std::vector<FileIdentity>> shortcuts_in(const std::wstring& folder) {
    std::vector<FileIdentity> found;
    for (const auto& shortcut : DESKTOP_SHORTCUTS) {
        const auto identity = file_identity(join_path(folder, shortcut.file_name));
        if (!identity) return std::nullopt;
        found.push_back(*identity);
    }
    return found;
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

    const std::wstring script =
        widen(shortcut_script(shortcut_script_paths(target_folder, install_folder())));
    // Nothing is reported, and the shortcuts' presence is the record. The
    // old ones go only once the new ones are there, so a missing, blocked or
    // failing PowerShell leaves the user what was on the desktops before.
    // Windows PowerShell from the system folder, never a copy of that name
    // beside this program or on the path.
    const auto ran =
        run_system_program(L"powershell", powershell_arguments(script), StartOptions{CREATE_NO_WINDOW});
    if (!ran || ran->exit_code != 0) return;
    if (const auto written = shortcuts_in(target_folder)) remove_suite_shortcuts(folders, *written);
}

}  // namespace orv
