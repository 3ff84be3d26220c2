// Test stand-in for an ffmpeg that fails: writes every argument it got, one
// per line as UTF-8, to standard error, some text to standard output, and
// exits with ORV_TEST_EXIT_CODE (1 when unset).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string utf8(const wchar_t* text) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    return out;
}

int wmain(int argc, wchar_t** argv) {
    // Bytes as they are: no CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    fputs("some output\n", stdout);
    for (int i = 1; i < argc; ++i) {
        std::string arg = utf8(argv[i]);
        fprintf(stderr, "%s\n", arg.c_str());
    }
    wchar_t code[16];
    DWORD n = GetEnvironmentVariableW(L"ORV_TEST_EXIT_CODE", code, 16);
    return n > 0 && n < 16 ? _wtoi(code) : 1;
}
