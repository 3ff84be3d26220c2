// What the uninstaller asks, ends, deletes and runs: its texts, the removal
// lists and the command lines of the outside programs it starts. Portable,
// so the native tests check every text and line exactly; the starts and
// deletions are in uninstall_win.cpp.
#pragma once

#include <array>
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

// The Start Menu folder, below the ProgramData folder.
inline constexpr std::wstring_view START_MENU_FOLDER_VARIABLE = L"ProgramData";
inline constexpr std::wstring_view START_MENU_SUBFOLDER =
    L"Microsoft\\Windows\\Start Menu\\Programs\\Orvindale";

// The desktops the shortcuts are deleted from, in this order: the user's and
// the public one. The OneDrive desktop is left alone.
struct DesktopFolder {
    std::wstring_view variable;   // the environment variable of its base folder
    std::wstring_view subfolder;  // joined to that base
};
inline constexpr std::array<DesktopFolder, 2> DESKTOP_FOLDERS{{
    {L"USERPROFILE", L"Desktop"},
    {L"PUBLIC", L"Desktop"},
}};

inline constexpr std::wstring_view REGISTRY_COMMAND =
    L"Remove-Item -Path 'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvindale' "
    L"-Recurse -Force -ErrorAction SilentlyContinue";

// An outside program started by its name alone, with its arguments.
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
