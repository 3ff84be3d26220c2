// Stands in for Windows PowerShell, which Wine lacks: put in its place in
// the system folder of the tests' Wine prefix, it appends its whole command line as
// UTF-8, one line per start, to "powershell-command-lines.txt" in its own
// folder, and how many bytes its standard input held in
// "powershell-process.txt"; it writes much to
// both output streams (a caller that does not drain them waits for ever) and
// ends with a failure code (which the caller ignores).
#include <windows.h>

#include <string>

#include "win_util.h"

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
    return 3;
}
