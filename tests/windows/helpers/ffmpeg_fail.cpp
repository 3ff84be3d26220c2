// Test stand-in for an ffmpeg that fails: writes every argument it got, one
// per line as UTF-8, to standard error, some text to standard output, and
// exits with ORV_TEST_EXIT_CODE (1 when unset). With ORV_TEST_FLOOD_BYTES
// set it first floods standard error with that many bytes of numbered
// lines; with ORV_TEST_HOLD_MS it then waits that long before it exits (an
// ffmpeg that never ends, for a runner with a shorter limit), after writing
// its process id to the file ORV_TEST_PID_FILE names.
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

static unsigned long long number_from(const wchar_t* variable) {
    wchar_t text[32];
    const DWORD n = GetEnvironmentVariableW(variable, text, 32);
    return n > 0 && n < 32 ? _wcstoui64(text, nullptr, 10) : 0;
}

static void flood_standard_error(unsigned long long bytes) {
    std::string block;
    unsigned long long line = 0;
    while (bytes > 0) {
        block.clear();
        while (block.size() < 65536) {
            char text[64];
            snprintf(text, sizeof text, "flood line %010llu of the stand-in's error output\n", line++);
            block += text;
        }
        const size_t size = static_cast<size_t>(bytes < block.size() ? bytes : block.size());
        fwrite(block.data(), 1, size, stderr);
        bytes -= size;
    }
    fputs("\n", stderr);
}

int wmain(int argc, wchar_t** argv) {
    // Bytes as they are: no CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    fputs("some output\n", stdout);
    if (const auto flood = number_from(L"ORV_TEST_FLOOD_BYTES")) flood_standard_error(flood);
    for (int i = 1; i < argc; ++i) {
        std::string arg = utf8(argv[i]);
        fprintf(stderr, "%s\n", arg.c_str());
    }
    fflush(stdout);
    fflush(stderr);
    if (const auto hold = number_from(L"ORV_TEST_HOLD_MS")) {
        wchar_t pid_file[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"ORV_TEST_PID_FILE", pid_file, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            if (FILE* file = _wfopen(pid_file, L"wb")) {
                fprintf(file, "%lu", GetCurrentProcessId());
                fclose(file);
            }
        }
        Sleep(static_cast<DWORD>(hold));
    }
    wchar_t code[16];
    DWORD n = GetEnvironmentVariableW(L"ORV_TEST_EXIT_CODE", code, 16);
    return n > 0 && n < 16 ? _wtoi(code) : 1;
}
