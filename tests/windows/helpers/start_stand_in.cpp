// Test stand-in for the command interpreter's "start /b" as Windows has it.
// Wine's cmd hands start to a start.exe that rebuilds the command line from
// its parsed arguments, which loses quotes nested inside the last argument:
// a path with a blank inside a quoted command falls apart. Windows' cmd
// passes the rest of the line as it stands. This one does the same: it skips
// its own name, the window title Wine's cmd gives it ("\"\"") and /b, and
// starts the rest of its command line unchanged on the same console, not
// waited for.
#include <windows.h>

#include <string>

namespace {

// The position after one word of a command line, read by the C runtime's
// rules (a backslash escapes a double quote), and the blanks after it.
size_t skip_word(const std::wstring& line, size_t at) {
    bool quoted = false;
    for (; at < line.size(); ++at) {
        const wchar_t c = line[at];
        if (c == L'\\' && at + 1 < line.size() && line[at + 1] == L'"') {
            ++at;
        } else if (c == L'"') {
            quoted = !quoted;
        } else if (!quoted && (c == L' ' || c == L'\t')) {
            break;
        }
    }
    while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
    return at;
}

}  // namespace

int wmain() {
    const std::wstring line = GetCommandLineW();
    size_t at = skip_word(line, 0);
    if (at < line.size() && line[at] == L'"') at = skip_word(line, at);  // the title
    if (line.compare(at, 2, L"/b") == 0 || line.compare(at, 2, L"/B") == 0) at = skip_word(line, at);
    std::wstring rest = line.substr(at);
    if (rest.empty()) return 1;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, rest.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return 1;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 0;
}
