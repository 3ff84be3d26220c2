#include "bin/uninstall/uninstall.h"

#include "base/install_layout.h"
#include "base/path.h"

namespace orv {

std::optional<std::wstring> start_menu_folder(const std::optional<std::wstring>& program_data) {
    // An empty value is no folder: joined, it would name a folder below
    // whatever the current folder is.
    if (!program_data || program_data->empty()) return std::nullopt;
    return join_path(*program_data, L"Microsoft\\Windows\\Start Menu\\Programs\\Orvindale");
}

std::vector<std::wstring> desktop_shortcut_paths(const std::optional<std::wstring>& user_profile,
                                                 const std::optional<std::wstring>& public_folder) {
    std::vector<std::wstring> paths;
    for (const auto* base : {&user_profile, &public_folder}) {
        if (!*base || (*base)->empty()) continue;
        const std::wstring desktop = join_path(**base, L"Desktop");
        for (const auto& shortcut : DESKTOP_SHORTCUTS)
            paths.push_back(join_path(desktop, shortcut.file_name));
    }
    return paths;
}

std::vector<std::wstring> install_file_paths(std::wstring_view install_dir) {
    std::vector<std::wstring> paths;
    for (const auto name : INSTALL_FILES) paths.push_back(join_path(install_dir, name));
    return paths;
}

ProgramRun administrator_test() {
    return {L"net", {L"session"}};
}

std::vector<ProgramRun> end_program_runs() {
    std::vector<ProgramRun> runs;
    for (const auto program : PROGRAMS_TO_END)
        runs.push_back({L"taskkill", {L"/F", L"/IM", std::wstring(program)}});
    return runs;
}

ProgramRun registry_removal() {
    return {L"powershell", {L"-NoProfile", L"-NonInteractive", L"-Command", std::wstring(REGISTRY_COMMAND)}};
}

std::wstring removal_command(std::wstring_view install_dir) {
    std::wstring command = L"cmd.exe /c timeout /t 2 /nobreak > NUL & rmdir /s /q \"";
    command += install_dir;
    command += L'"';
    return command;
}

std::wstring delayed_removal_command_line(std::wstring_view install_dir) {
    // Written out rather than built by the usual argument quoting: cmd reads
    // its own command line, and the quotes around the install folder must
    // reach it without escapes.
    return L"cmd /c start \"\" /b cmd.exe /c \"" + removal_command(install_dir) + L'"';
}

}  // namespace orv
