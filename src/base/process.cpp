#include "process.h"

namespace orv {

namespace {

bool needs_quotes(std::wstring_view arg) {
    return arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

void append_argument(std::wstring& line, std::wstring_view arg) {
    if (!needs_quotes(arg)) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are escapes: double them, then
            // escape the quote itself.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // Backslashes before the closing quote would escape it: double them.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring build_command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
    std::wstring line;
    // The program name is read up to the next blank, or between quotes,
    // without any backslash escapes (a path cannot hold a double quote).
    if (program.empty() || program.find_first_of(L" \t") != std::wstring_view::npos) {
        line += L'"';
        line += program;
        line += L'"';
    } else {
        line += program;
    }
    for (const auto& arg : args) {
        line += L' ';
        append_argument(line, arg);
    }
    return line;
}

}  // namespace orv
