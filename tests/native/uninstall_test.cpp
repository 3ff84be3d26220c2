#include "bin/uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/install_layout.h"
#include "base/process.h"

namespace orv {
namespace {

using Paths = std::vector<std::wstring>;

// The command lines as the outside programs receive them.
std::wstring line_of(const ProgramRun& run) {
    return build_command_line(run.program, run.args);
}

TEST(Uninstall, TextsAreTheSystemsOwn) {
    EXPECT_EQ(CONFIRM_TITLE, L"Uninstall Orvindale");
    EXPECT_EQ(
        CONFIRM_TEXT,
        L"Are you sure you want to completely remove Orvindale and all of its components from your computer?");
    EXPECT_EQ(CLOSING_TITLE, L"Orvindale Uninstall");
    EXPECT_EQ(CLOSING_TEXT, L"Orvindale was successfully removed from your computer.");
}

TEST(Uninstall, RemovalListsFollowTheFoldersThatAreKnown) {
    EXPECT_EQ(
        start_menu_folder(L"C:\\ProgramData"),
        std::optional<std::wstring>(L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Orvindale"));
    EXPECT_EQ(start_menu_folder(std::nullopt), std::nullopt);
    EXPECT_EQ(start_menu_folder(L""), std::nullopt);

    const Paths user = {L"C:\\Users\\Jo Doe\\Desktop\\Orvindale.lnk",
                        L"C:\\Users\\Jo Doe\\Desktop\\Orvindale Video.lnk",
                        L"C:\\Users\\Jo Doe\\Desktop\\Orvindale Settings.lnk"};
    const Paths shared = {L"C:\\Users\\Public\\Desktop\\Orvindale.lnk",
                          L"C:\\Users\\Public\\Desktop\\Orvindale Video.lnk",
                          L"C:\\Users\\Public\\Desktop\\Orvindale Settings.lnk"};
    Paths both = user;
    both.insert(both.end(), shared.begin(), shared.end());
    EXPECT_EQ(desktop_shortcut_paths(L"C:\\Users\\Jo Doe", L"C:\\Users\\Public"), both);
    // A trailing separator is not doubled.
    EXPECT_EQ(desktop_shortcut_paths(L"C:\\Users\\Jo Doe\\", L"C:\\Users\\Public"), both);
    EXPECT_EQ(desktop_shortcut_paths(std::nullopt, L"C:\\Users\\Public"), shared);
    EXPECT_EQ(desktop_shortcut_paths(L"C:\\Users\\Jo Doe", std::nullopt), user);
    EXPECT_EQ(desktop_shortcut_paths(std::nullopt, std::nullopt), Paths{});
    EXPECT_EQ(desktop_shortcut_paths(L"", L"C:\\Users\\Public"), shared);
    EXPECT_EQ(desktop_shortcut_paths(L"C:\\Users\\Jo Doe", L""), user);

    EXPECT_EQ(
        install_file_paths(DEFAULT_INSTALL_DIR),
        (Paths{L"C:\\Program Files\\orvindale\\orvindale.exe",
               L"C:\\Program Files\\orvindale\\orvindale-video.exe",
               L"C:\\Program Files\\orvindale\\orvindale-settings.exe",
               L"C:\\Program Files\\orvindale\\config.toml", L"C:\\Program Files\\orvindale\\settings.json",
               L"C:\\Program Files\\orvindale\\unins000.exe"}));
}

TEST(Uninstall, OutsideProgramsGetTheirExactCommandLines) {
    EXPECT_EQ(line_of(administrator_test()), L"net session");
    std::vector<std::wstring> kills;
    for (const auto& run : end_program_runs()) kills.push_back(line_of(run));
    EXPECT_EQ(kills, (std::vector<std::wstring>{L"taskkill /F /IM orvindale.exe",
                                                L"taskkill /F /IM orvindale-video.exe",
                                                L"taskkill /F /IM orvindale-settings.exe"}));
    // The registry command is one argument of PowerShell's, its single
    // quotes untouched.
    const ProgramRun registry = registry_removal();
    EXPECT_EQ(registry.args,
              (std::vector<std::wstring>{
                  L"-NoProfile", L"-NonInteractive", L"-Command",
                  L"Remove-Item -Path "
                  L"'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvindale' "
                  L"-Recurse -Force -ErrorAction SilentlyContinue"}));
    EXPECT_EQ(line_of(registry),
              L"powershell -NoProfile -NonInteractive -Command \"Remove-Item -Path "
              L"'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvindale' "
              L"-Recurse -Force -ErrorAction SilentlyContinue\"");
}

TEST(Uninstall, DelayedRemovalKeepsTheFolderWholeAndItsQuotesPlain) {
    EXPECT_EQ(removal_command(DEFAULT_INSTALL_DIR),
              L"cmd.exe /c timeout /t 2 /nobreak > NUL & rmdir /s /q \"C:\\Program Files\\orvindale\"");
    EXPECT_EQ(delayed_removal_command_line(DEFAULT_INSTALL_DIR),
              L"cmd /c start \"\" /b cmd.exe /c \"cmd.exe /c timeout /t 2 /nobreak > NUL & rmdir /s /q "
              L"\"C:\\Program Files\\orvindale\"\"");
}

}  // namespace
}  // namespace orv
