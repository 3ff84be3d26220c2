// Test stand-in for one of the system's own programs (net, taskkill,
// powershell, cmd): the tests put it in place of that program in the system
// folder of their Wine prefix. Each run appends its whole command line, as
// it arrived, to "commands.log" in the folder ORV_TEST_COMMAND_LOG_DIR names
// (its own folder when unset), and, when it was given a console window, the
// same line to "console-windows.log" there. It writes a little to both output streams, as the
// real programs do, waits the milliseconds in "<own name>.wait" beside it
// (none when there is no such file) and exits with the number in
// "<own name>.exitcode" (0 when there is none).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring own_path() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, n);
}

std::string utf8(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr,
                        nullptr);
    return out;
}

// One write per line with FILE_APPEND_DATA, so runs that overlap never cut
// into each other's lines.
void append_line(const std::wstring& path, const std::string& line) {
    HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The number in the file beside this program of its name and that
// extension, or 0.
int number_beside(const std::wstring& self, const wchar_t* extension) {
    const size_t dot = self.find_last_of(L'.');
    const std::wstring path = self.substr(0, dot) + extension;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    char text[16] = {};
    DWORD got = 0;
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    return std::atoi(text);
}

}  // namespace

int wmain() {
    const std::wstring self = own_path();
    std::wstring folder = self.substr(0, self.find_last_of(L"\\/") + 1);
    wchar_t log_dir[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ORV_TEST_COMMAND_LOG_DIR", log_dir, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folder = std::wstring(log_dir, n) + L"\\";
    const std::string line = utf8(GetCommandLineW());
    if (GetConsoleWindow() != nullptr) append_line(folder + L"console-windows.log", line);
    std::fputs("stand-in output\n", stdout);
    std::fputs("stand-in errors\n", stderr);
    append_line(folder + L"commands.log", line);
    const int wait_ms = number_beside(self, L".wait");
    if (wait_ms > 0) Sleep(static_cast<DWORD>(wait_ms));
    return number_beside(self, L".exitcode");
}
