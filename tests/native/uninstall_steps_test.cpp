#include "uninstall_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_layout.h"
#include "process.h"

namespace orv {
namespace {

// The command lines as the outside programs receive them.
std::wstring line_of(const ProgramRun& run) {
    return build_command_line(run.program, run.args);
}

TEST(UninstallSteps, TextsAndListsAreTheSystemsOwn) {
    EXPECT_EQ(CONFIRM_TITLE, L"Uninstall Orvindale");
    EXPECT_EQ(CONFIRM_TEXT,
              L"Are you sure you want to completely remove Orvindale and all of its components from your "
              L"computer?");
    EXPECT_EQ(CLOSING_TITLE, L"Orvindale Uninstall");
    EXPECT_EQ(CLOSING_TEXT, L"Orvindale was successfully removed from your computer.");
    EXPECT_EQ(START_MENU_FOLDER_VARIABLE, L"ProgramData");
    EXPECT_EQ(START_MENU_SUBFOLDER, L"Microsoft\\Windows\\Start Menu\\Programs\\Orvindale");
    ASSERT_EQ(DESKTOP_FOLDERS.size(), 2u);
    EXPECT_EQ(DESKTOP_FOLDERS[0].variable, L"USERPROFILE");
    EXPECT_EQ(DESKTOP_FOLDERS[1].variable, L"PUBLIC");
    for (const auto& desktop : DESKTOP_FOLDERS) EXPECT_EQ(desktop.subfolder, L"Desktop");
    const std::vector<std::wstring_view> files(INSTALL_FILES.begin(), INSTALL_FILES.end());
    EXPECT_EQ(files, (std::vector<std::wstring_view>{L"orvindale.exe", L"orvindale-video.exe",
                                                     L"orvindale-settings.exe", L"config.toml",
                                                     L"settings.json", L"unins000.exe"}));
}

TEST(UninstallSteps, OutsideProgramsGetTheirExactCommandLines) {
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

TEST(UninstallSteps, DelayedRemovalKeepsTheFolderWholeAndItsQuotesPlain) {
    EXPECT_EQ(removal_command(DEFAULT_INSTALL_DIR),
              L"cmd.exe /c timeout /t 2 /nobreak > NUL & rmdir /s /q \"C:\\Program Files\\orvindale\"");
    EXPECT_EQ(delayed_removal_command_line(DEFAULT_INSTALL_DIR),
              L"cmd /c start \"\" /b cmd.exe /c \"cmd.exe /c timeout /t 2 /nobreak > NUL & rmdir /s /q "
              L"\"C:\\Program Files\\orvindale\"\"");
}

}  // namespace
}  // namespace orv
