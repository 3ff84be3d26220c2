#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process.h"

namespace orv {
namespace {

// The C runtime's (and CommandLineToArgvW's) reading of the arguments after
// the program name: blanks separate, quotes group, 2n backslashes before a
// quote give n and toggle quoting, 2n+1 give n and a literal quote.
std::vector<std::wstring> parse_arguments(std::wstring_view line) {
    std::vector<std::wstring> args;
    size_t i = 0;
    // Skip the program name: up to a blank, or between quotes.
    if (i < line.size() && line[i] == L'"') {
        i = line.find(L'"', 1);
        i = i == std::wstring_view::npos ? line.size() : i + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    }
    while (true) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
        if (i >= line.size()) break;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size()) {
            wchar_t c = line[i];
            if (!quoted && (c == L' ' || c == L'\t')) break;
            if (c == L'\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == L'\\') ++n, ++i;
                if (i < line.size() && line[i] == L'"') {
                    arg.append(n / 2, L'\\');
                    if (n % 2) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(n, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

TEST(CommandLine, ExactForms) {
    struct Case {
        std::wstring program;
        std::vector<std::wstring> args;
        std::wstring line;
    };
    const Case cases[] = {
        {L"C:\\Util\\ffmpeg.exe", {L"-y", L"-i", L"a.png"}, L"C:\\Util\\ffmpeg.exe -y -i a.png"},
        {L"C:\\My Tools\\ffmpeg.exe", {L"-y"}, L"\"C:\\My Tools\\ffmpeg.exe\" -y"},
        {L"where.exe", {L"ffmpeg"}, L"where.exe ffmpeg"},
        {L"p", {L""}, L"p \"\""},
        {L"p", {L"C:\\Jo Doe\\f_%04d.png"}, L"p \"C:\\Jo Doe\\f_%04d.png\""},
        {L"p", {L"C:\\dir\\"}, L"p C:\\dir\\"},
        {L"p", {L"C:\\a dir\\"}, L"p \"C:\\a dir\\\\\""},
        {L"p", {L"say \"hi\""}, L"p \"say \\\"hi\\\"\""},
        {L"p", {L"a\\\"b"}, L"p \"a\\\\\\\"b\""},
        {L"p",
         {L"[1:a][2:a]amix=inputs=2:duration=first[a]"},
         L"p [1:a][2:a]amix=inputs=2:duration=first[a]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_command_line(c.program, c.args), c.line);
    }
}

TEST(CommandLine, ArgumentsSurviveTheParser) {
    const std::vector<std::wstring> args = {
        L"plain",
        L"",
        L" ",
        L"two words",
        L"tab\there",
        L"new\nline",
        L"\"",
        L"\\",
        L"\\\\",
        L"a\\",
        L"a b\\",
        L"a b\\\\",
        L"\\\"",
        L"x\\\\\"y",
        L"\"quoted\"",
        L"C:\\Program Files\\x\\",
        L"%TEMP%",
        L"^&|<>",
        L"\u00e9\u4e2d\U0001F600",
    };
    EXPECT_EQ(parse_arguments(build_command_line(L"C:\\p q\\prog.exe", args)), args);
    for (const auto& a : args) {
        EXPECT_EQ(parse_arguments(build_command_line(L"prog", {a})), std::vector<std::wstring>{a});
    }
}

}  // namespace
}  // namespace orv
