// Test stand-in for a program that must not run: appends a line with its own
// path and its arguments to the file that ORV_TEST_RUN_LOG names, prints
// "recorded" and exits 0 (after the file that ORV_TEST_HOLD_UNTIL names
// appears, when that is set: at most a minute). Copied under the name of the program it stands in
// for ("where.exe", ...).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    wchar_t log[32768];
    const DWORD n = GetEnvironmentVariableW(L"ORV_TEST_RUN_LOG", log, 32768);
    if (n > 0 && n < 32768) {
        wchar_t self[32768];
        const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
        std::wstring line(self, length);
        for (int i = 1; i < argc; ++i) line += std::wstring(L" ") + argv[i];
        line += L"\n";
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr,
                                              0, nullptr, nullptr);
        std::string text(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), bytes,
                            nullptr, nullptr);
        HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    std::fputs("recorded\n", stdout);
    std::fflush(stdout);
    // Kept running, when asked, until that file appears.
    wchar_t hold[32768];
    const DWORD h = GetEnvironmentVariableW(L"ORV_TEST_HOLD_UNTIL", hold, 32768);
    if (h > 0 && h < 32768) {
        for (int i = 0; i < 6000 && GetFileAttributesW(hold) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    }
    return 0;
}
