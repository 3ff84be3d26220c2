#include "base/process.h"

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

std::wstring system_program_file(std::wstring_view name) {
    std::wstring file(name);
    if (file.find(L'.') == std::wstring::npos) file += L".exe";
    // Windows PowerShell is not in the system folder itself.
    if (file == L"powershell.exe") file.insert(0, L"WindowsPowerShell\\v1.0\\");
    return file;
}

void OutputTail::append(std::string_view bytes) {
    if (bytes.size() >= limit_) {
        kept_.assign(bytes.substr(bytes.size() - limit_));
        return;
    }
    kept_.append(bytes);
    // Cut back only now and then, so the front is not moved on every read.
    if (kept_.size() > 2 * limit_) kept_.erase(0, kept_.size() - limit_);
}

std::string OutputTail::take() && {
    if (kept_.size() > limit_) kept_.erase(0, kept_.size() - limit_);
    return std::move(kept_);
}

std::string duration_text(uint64_t ms) {
    const auto with_unit = [](uint64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (ms != 0 && ms % 60000 == 0) return with_unit(ms / 60000, "minute");
    if (ms != 0 && ms % 1000 == 0) return with_unit(ms / 1000, "second");
    return with_unit(ms, "millisecond");
}

}  // namespace orv
