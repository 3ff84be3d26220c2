#include "uninstall_steps.h"

namespace orv {

ProgramRun administrator_test() {
    return {L"net", {L"session"}};
}

std::vector<ProgramRun> end_program_runs() {
    std::vector<ProgramRun> runs;
    for (const auto program : PROGRAMS_TO_END) {
        runs.push_back({L"taskkill", {L"/F", L"/IM", std::wstring(program)}});
    }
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
