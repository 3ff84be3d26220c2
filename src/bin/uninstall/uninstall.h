// The uninstaller, uninstall.exe: after a confirmation, and with
// administrator rights (it restarts itself elevated when it has none), it
// ends the suite's programs, deletes its Start Menu folder, desktop
// shortcuts, registry key and program files, and leaves the install folder
// itself to a hidden command interpreter that removes it once this program
// has ended. The user's data folder stays. Here: its texts, the removal
// lists and the command lines of the outside programs it starts, portable so
// the native tests check each exactly; the starts and deletions are in
// uninstall_win.cpp.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr std::wstring_view CONFIRM_TITLE = L"Uninstall Orvindale";
inline constexpr std::wstring_view CONFIRM_TEXT =
    L"Are you sure you want to completely remove Orvindale and all of its components from your computer?";
inline constexpr std::wstring_view CLOSING_TITLE = L"Orvindale Uninstall";
inline constexpr std::wstring_view CLOSING_TEXT = L"Orvindale was successfully removed from your computer.";

// Ended by name, in this order, before their files are deleted.
inline constexpr std::array<std::wstring_view, 3> PROGRAMS_TO_END{L"orvindale.exe", L"orvindale-video.exe",
                                                                  L"orvindale-settings.exe"};

// Deleted from the install folder, in this order; whatever else lies there
// goes with the folder itself.
inline constexpr std::array<std::wstring_view, 6> INSTALL_FILES{
    L"orvindale.exe", L"orvindale-video.exe", L"orvindale-settings.exe",
    L"config.toml",   L"settings.json",       L"unins000.exe"};

// The environment variables the folders are found through.
inline constexpr wchar_t PROGRAM_DATA_VARIABLE[] = L"ProgramData";
inline constexpr wchar_t USER_PROFILE_VARIABLE[] = L"USERPROFILE";
inline constexpr wchar_t PUBLIC_VARIABLE[] = L"PUBLIC";

inline constexpr std::wstring_view REGISTRY_COMMAND =
    L"Remove-Item -Path 'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvindale' "
    L"-Recurse -Force -ErrorAction SilentlyContinue";

// The Start Menu folder below the ProgramData folder; nothing without one
// (an empty value counts as none).
std::optional<std::wstring> start_menu_folder(const std::optional<std::wstring>& program_data);

// The shortcut files to delete, in order: those of DESKTOP_SHORTCUTS on the
// user's desktop, then on the public one. A desktop whose base folder is not
// known (unset or empty) is left out; the OneDrive desktop is never visited.
std::vector<std::wstring> desktop_shortcut_paths(const std::optional<std::wstring>& user_profile,
                                                 const std::optional<std::wstring>& public_folder);

// The install files in the install folder, in order.
std::vector<std::wstring> install_file_paths(std::wstring_view install_dir);

// One of the system's own programs, by the name its command line begins
// with, and its arguments; it is started from the system folder.
struct ProgramRun {
    std::wstring program;
    std::vector<std::wstring> args;
};

// "net session": ends with 0 only with administrator rights.
ProgramRun administrator_test();

// The taskkill runs that end the suite's programs, in order.
std::vector<ProgramRun> end_program_runs();

// PowerShell removing the uninstall registry key.
ProgramRun registry_removal();

// The command rmdir runs in after a two-second wait: the install folder
// between plain double quotes.
std::wstring removal_command(std::wstring_view install_dir);

// The whole command line of the first interpreter of the delayed removal,
// as cmd reads it: it starts a second interpreter on the same hidden
// console, which drops the outer quotes of the removal command and runs it,
// and returns at once.
std::wstring delayed_removal_command_line(std::wstring_view install_dir);

}  // namespace orv

#ifdef _WIN32
namespace orv {

// The whole run; it reports nothing, and the program ends with 0 whatever
// happened.
void run_uninstall();

}  // namespace orv
#endif
