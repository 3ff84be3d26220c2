// Stands in for Windows PowerShell, which Wine lacks: put in its place in
// the system folder of the tests' Wine prefix, it appends its whole command line as
// UTF-8, one line per start, to "powershell-command-lines.txt" in its own
// folder, and how many bytes its standard input held in
// "powershell-process.txt"; it writes much to
// both output streams (a caller that does not drain them waits for ever) and
// ends with a failure code. With POWERSHELL_STAND_IN_SAVES=N in its
// environment it instead writes "new" into the first N files the script's
// CreateShortcut calls name, as the script's Save calls would, and ends
// with 0.
#include <windows.h>

#include <string>
#include <vector>

#include "base/system_text.h"

namespace {

// The paths of the script's CreateShortcut('...') calls, their doubled
// quotes undone.
std::vector<std::wstring> shortcut_paths(const std::wstring& command_line) {
    const std::wstring call = L"CreateShortcut('";
    std::vector<std::wstring> paths;
    for (size_t at = command_line.find(call); at != std::wstring::npos; at = command_line.find(call, at)) {
        std::wstring path;
        size_t i = at + call.size();
        for (; i < command_line.size(); ++i) {
            if (command_line[i] != L'\'') {
                path += command_line[i];
            } else if (i + 1 < command_line.size() && command_line[i + 1] == L'\'') {
                path += L'\'';
                ++i;
            } else {
                break;
            }
        }
        paths.push_back(path);
        at = i;
    }
    return paths;
}

int save_shortcuts(int count) {
    const auto paths = shortcut_paths(GetCommandLineW());
    for (size_t i = 0; i < paths.size() && i < static_cast<size_t>(count); ++i) {
        HANDLE file = CreateFileW(paths[i].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        WriteFile(file, "new", 3, &written, nullptr);
        CloseHandle(file);
    }
    return 0;
}

}  // namespace

int wmain() {
    const auto self = orv::executable_path();
    if (!self) return 1;
    const std::wstring log = orv::sibling_path(*self, L"powershell-command-lines.txt");
    const std::string line = orv::narrow(GetCommandLineW()) + "\n";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    char buffer[4096];
    DWORD got = 0, input = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
        input += got;
    const std::string process = "standard input: " + std::to_string(input) + " bytes\n";
    file = CreateFileW(orv::sibling_path(*self, L"powershell-process.txt").c_str(), FILE_APPEND_DATA,
                       FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, process.data(), static_cast<DWORD>(process.size()), &written, nullptr);
        CloseHandle(file);
    }
    const std::string noise(200000, 'x');
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), noise.data(), static_cast<DWORD>(noise.size()), &written,
              nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), noise.data(), static_cast<DWORD>(noise.size()), &written,
              nullptr);
    wchar_t saves[16] = {};
    if (GetEnvironmentVariableW(L"POWERSHELL_STAND_IN_SAVES", saves, 16) > 0)
        return save_shortcuts(_wtoi(saves));
    return 3;
}
