// Test stand-in for "where.exe": prints ORV_TEST_WHERE_OUTPUT and exits 0
// when that variable is set, otherwise exits 1 as for a name not found.
// The recorder starts the system's where.exe, so the tests put this one in
// its place in their Wine prefix's system folder.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int wmain() {
    // Bytes as they are: no CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    wchar_t value[32768];
    DWORD n = GetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", value, 32768);
    if (n == 0 || n >= 32768) return 1;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(n), text.data(), bytes, nullptr, nullptr);
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
