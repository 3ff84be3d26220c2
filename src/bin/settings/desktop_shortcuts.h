// The desktop shortcuts of the suite: which desktop folders there are, and
// the one PowerShell command that writes the three shortcuts. The texts and
// rules are portable; finding the folders, deleting files and starting
// PowerShell are the Windows side (desktop_shortcuts_win.cpp).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Doubles every single quote, so the text stands as one PowerShell
// single-quoted literal. PowerShell also takes the typographic single quotes
// U+2018 to U+201B as quotes, so those are doubled too; nothing else
// changes.
std::string escape_single_quotes(std::string_view text);

// The paths the script writes, as UTF-8 text (not yet escaped), in the order
// of DESKTOP_SHORTCUTS.
struct ShortcutScriptPaths {
    std::array<std::string, 3> shortcut_paths;
    std::array<std::string, 3> target_paths;
    std::string working_folder;
};

// The seven texts for shortcuts on `desktop` pointing into `install`; a
// character that UTF-8 cannot hold becomes U+FFFD.
ShortcutScriptPaths shortcut_script_paths(std::wstring_view desktop, std::wstring_view install);

// One line of PowerShell that makes each shortcut through WScript.Shell,
// sets its target, working folder and description and saves it.
std::string shortcut_script(const ShortcutScriptPaths& paths);

// PowerShell's arguments for the script: no profile, no prompts.
std::vector<std::wstring> powershell_arguments(const std::wstring& script);

// Paths are the same when their components are equal one by one (case
// counts; repeated and trailing separators do not).
bool same_path(std::wstring_view a, std::wstring_view b);

// The desktop folders that may exist, in order: the user's Desktop, the
// user's OneDrive Desktop (both under USERPROFILE), the public Desktop
// (under PUBLIC). A variable that is absent gives none.
std::vector<std::wstring> desktop_candidates(const std::optional<std::wstring>& user_profile,
                                             const std::optional<std::wstring>& public_folder);

// The candidates that exist, in order, each only once.
std::vector<std::wstring> existing_without_repeats(const std::vector<std::wstring>& candidates,
                                                   const std::function<bool(const std::wstring&)>& exists);

#ifdef _WIN32
// The desktop folders that exist, without repeats: the user's Desktop, the
// user's OneDrive Desktop, the public Desktop.
std::vector<std::wstring> desktop_folders();

// True when one desktop folder holds all three shortcut files.
bool desktop_shortcuts_present();

// Not enabled: removes the suite's shortcuts from every desktop folder.
// Enabled: writes them anew into the first one and, once PowerShell has
// succeeded and the three are there, removes every other copy. Reports
// nothing; returns when PowerShell has ended.
void set_desktop_shortcuts(bool enabled);
#endif

}  // namespace orv
