/*
 * Checks how the settings program builds the PowerShell script that creates three desktop
 * shortcuts, and how it finds the desktop folders to put them in. Paths are joined as wide
 * strings, turned into UTF-8, escaped and placed inside single-quoted literals, and the finished
 * script becomes one argument for PowerShell. The central rule is that a path can never end its
 * own literal, whatever quotes a folder name holds. The tests build strings and look at them; no
 * script is run and no folder is touched.
 */
#include "bin/settings/desktop_shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orv {
namespace {

// PowerShell accepts U+2018 to U+201B as single quotes alongside the ASCII one, so each of them
// must be doubled. Doubling repeats the same character: a typographic quote becomes two of its own
// kind, six bytes instead of three.
TEST(EscapeSingleQuotes, DoublesPlainAndTypographicQuotesOnly) {
    // The literals are split before the letter b because a hex escape takes as many hex digits as
    // follow, and \x98b would be read as one oversized value.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"C:\\Users\\Ann\\Desktop", "C:\\Users\\Ann\\Desktop"},
        {"O'Brien", "O''Brien"},
        {"''", "''''"},
        {"a\xE2\x80\x98"
         "b",
         "a\xE2\x80\x98\xE2\x80\x98"
         "b"},  // U+2018
        {"a\xE2\x80\x99"
         "b",
         "a\xE2\x80\x99\xE2\x80\x99"
         "b"},  // U+2019
        {"a\xE2\x80\x9A"
         "b",
         "a\xE2\x80\x9A\xE2\x80\x9A"
         "b"},  // U+201A
        {"a\xE2\x80\x9B"
         "b",
         "a\xE2\x80\x9B\xE2\x80\x9B"
         "b"},  // U+201B
        // the neighbours are not quotes: U+2017, U+201C (a double quote), U+201D
        {"\xE2\x80\x97\xE2\x80\x9C\xE2\x80\x9D", "\xE2\x80\x97\xE2\x80\x9C\xE2\x80\x9D"},
        {"\"x\" \xE2\x80", "\"x\" \xE2\x80"},  // a cut sequence at the end stays
        {"'\xE2\x80\x99'", "''\xE2\x80\x99\xE2\x80\x99''"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(escape_single_quotes(text), escaped) << text;
}

// Shortcuts and programs stand in the same order in both arrays, since the script pairs them by
// position. The install folder is used twice, as the start of each target and as the working
// folder.
ShortcutScriptPaths paths_for(const std::string& desktop, const std::string& install) {
    return ShortcutScriptPaths{
        {desktop + "\\Orvindale.lnk", desktop + "\\Orvindale Video.lnk",
         desktop + "\\Orvindale Settings.lnk"},
        {install + "\\orvindale.exe", install + "\\orvindale-video.exe",
         install + "\\orvindale-settings.exe"},
        install,
    };
}

// The nineteen pieces, written out as the script must read.
std::string expected_script(const std::string& desktop, const std::string& install) {
    // Puts the paths in exactly as they come, without escaping. A caller whose paths hold quotes
    // has to pass them already doubled, otherwise the comparison would expect a broken script.
    return "$ws = New-Object -ComObject WScript.Shell; $s1 = $ws.CreateShortcut('" + desktop +
           "\\Orvindale.lnk" + "'); $s1.TargetPath = '" + install + "\\orvindale.exe" +
           "'; $s1.WorkingDirectory = '" + install +
           "'; $s1.Description = 'Capture and share screenshots'; $s1.Save(); $s2 = $ws.CreateShortcut('" +
           desktop + "\\Orvindale Video.lnk" + "'); $s2.TargetPath = '" + install + "\\orvindale-video.exe" +
           "'; $s2.WorkingDirectory = '" + install +
           "'; $s2.Description = 'Capture and share video clips and GIFs'; $s2.Save(); $s3 = "
           "$ws.CreateShortcut('" +
           desktop + "\\Orvindale Settings.lnk" + "'); $s3.TargetPath = '" + install +
           "\\orvindale-settings.exe" + "'; $s3.WorkingDirectory = '" + install +
           "'; $s3.Description = 'Configure Orvindale options and API key'; $s3.Save();";
}

TEST(ShortcutScript, ByteForByteForPlainPaths) {
    const std::string desktop = "C:\\users\\ann\\Desktop";
    const std::string install = "C:\\Program Files\\orvindale";
    EXPECT_EQ(shortcut_script(paths_for(desktop, install)), expected_script(desktop, install));
}

TEST(ShortcutScript, QuotesInPathsStayInsideTheirLiterals) {
    // A user folder named  Ann’; Remove-Item x; ’  would otherwise close the
    // literal at the typographic quote and run the rest as script.
    const std::string desktop = "C:\\users\\Ann\xE2\x80\x99; Remove-Item x; \xE2\x80\x99\\Desktop";
    // The ASCII quote in this path goes through the one-byte case, beside the three-byte quotes of
    // the desktop path.
    const std::string install = "C:\\It's here";
    const std::string script = shortcut_script(paths_for(desktop, install));
    const std::string escaped_desktop =
        "C:\\users\\Ann\xE2\x80\x99\xE2\x80\x99; Remove-Item x; "
        "\xE2\x80\x99\xE2\x80\x99\\Desktop";
    // Ties the result to the exact text; the scan below then shows independently that this text
    // has the right structure.
    EXPECT_EQ(script, expected_script(escaped_desktop, "C:\\It''s here"));

    // Read as PowerShell reads it, every quote of the paths is doubled, so
    // the literals end only where the script's own quotes stand: 9 literals
    // of paths and 3 descriptions.
    int literals = 0;
    // A small reader of PowerShell literals. The outer loop looks for an opening quote, the inner
    // one runs to the quote that closes it.
    for (size_t i = 0; i < script.size();) {
        // Gives the length in bytes of a quote at this position: 1 for ASCII, 3 for a typographic
        // one, 0 for no quote. The result serves both as a test and as the step forward.
        const auto quote_at = [&](size_t at) -> size_t {
            if (at < script.size() && script[at] == '\'') return 1;
            // The bound keeps the third byte inside the string. The casts are needed because char
            // may be signed, and 0x98 would then compare as negative.
            if (at + 2 < script.size() && script.compare(at, 2, "\xE2\x80") == 0 &&
                static_cast<unsigned char>(script[at + 2]) >= 0x98 &&
                static_cast<unsigned char>(script[at + 2]) <= 0x9B)
                return 3;
            return 0;
        };
        size_t q = quote_at(i);
        if (!q) {
            ++i;
            continue;
        }
        ++literals;
        i += q;
        for (;;) {
            // A quote that isn't doubled shifts the pairing of all later ones, which can leave the
            // last literal open at the end of the script.
            ASSERT_LT(i, script.size()) << "unterminated literal";
            q = quote_at(i);
            if (!q) {
                ++i;
                continue;
            }
            // Looks right behind the quote just found. In It''s the second quote follows at once,
            // so both are skipped and the literal goes on; before a closing bracket or semicolon
            // there is none, and the literal ends.
            const size_t next = quote_at(i + q);
            if (next) {  // a doubled quote stands for one quote inside
                i += q + next;
                continue;
            }
            i += q;
            break;
        }
    }
    // Three shortcuts with four literals each: link path, target, working folder and description.
    // Path text that broke out of its literal would change this number.
    EXPECT_EQ(literals, 12);
}

TEST(ShortcutScript, PathsJoinedFromTheDesktopAndTheInstallFolder) {
    // One folder ends in a backslash and the other doesn't, yet both join with a single separator.
    // The wide character E9 must come out as the two UTF-8 bytes C3 A9.
    const auto paths = shortcut_script_paths(L"C:\\u\\Desktop\\", L"D:\\apps\\orv\xE9");
    EXPECT_EQ(paths.shortcut_paths[0], "C:\\u\\Desktop\\Orvindale.lnk");
    EXPECT_EQ(paths.shortcut_paths[2], "C:\\u\\Desktop\\Orvindale Settings.lnk");
    EXPECT_EQ(paths.target_paths[1], "D:\\apps\\orv\xC3\xA9\\orvindale-video.exe");
    EXPECT_EQ(paths.working_folder, "D:\\apps\\orv\xC3\xA9");
    // An unpaired surrogate cannot be written as text: U+FFFD stands for it.
    EXPECT_EQ(shortcut_script_paths(L"C:\\d", std::wstring(L"C:\\x") + wchar_t(0xD800)).working_folder,
              "C:\\x\xEF\xBF\xBD");
}

TEST(ShortcutScript, PowerShellArguments) {
    // The script stays one element of the list, with its blanks and semicolons, and comes last,
    // after -Command.
    const auto args = powershell_arguments(L"$x = 1;");
    const std::vector<std::wstring> expected = {L"-NoProfile", L"-NonInteractive", L"-Command", L"$x = 1;"};
    EXPECT_EQ(args, expected);
}

// Paths are compared part by part, so a closing, doubled or forward slash makes no difference. A
// leading one does, as it separates a rooted path from a relative one.
TEST(DesktopFolders, SamePathByComponents) {
    EXPECT_TRUE(same_path(L"C:\\users\\ann\\Desktop", L"C:\\users\\ann\\Desktop"));
    EXPECT_TRUE(same_path(L"C:\\users\\ann\\Desktop", L"C:\\users\\ann\\Desktop\\"));
    EXPECT_TRUE(same_path(L"C:\\users\\ann\\Desktop", L"C:/users//ann/Desktop"));
    EXPECT_FALSE(same_path(L"C:\\users\\ann\\Desktop", L"C:\\users\\Ann\\Desktop"));  // case counts
    EXPECT_FALSE(same_path(L"C:\\users\\ann", L"C:\\users\\ann\\Desktop"));
    EXPECT_FALSE(same_path(L"\\users\\ann", L"users\\ann"));
}

// The order is the user's desktop, the one under OneDrive, then the public one. A variable that
// isn't set drops only its own entries, two for the first and one for the second.
TEST(DesktopFolders, CandidatesFromTheTwoVariables) {
    EXPECT_EQ(desktop_candidates(L"C:\\u", L"C:\\p"),
              (std::vector<std::wstring>{L"C:\\u\\Desktop", L"C:\\u\\OneDrive\\Desktop", L"C:\\p\\Desktop"}));
    EXPECT_EQ(desktop_candidates(std::nullopt, L"C:\\p\\"), (std::vector<std::wstring>{L"C:\\p\\Desktop"}));
    EXPECT_EQ(desktop_candidates(L"C:\\u", std::nullopt),
              (std::vector<std::wstring>{L"C:\\u\\Desktop", L"C:\\u\\OneDrive\\Desktop"}));
    EXPECT_TRUE(desktop_candidates(std::nullopt, std::nullopt).empty());
}

TEST(DesktopFolders, ExistingCandidatesInOrderWithoutRepeats) {
    // The spelling with a closing backslash is listed too, because this set compares plain text.
    // Without it the repeated folder would be dropped as missing, and the check for repeats would
    // never be reached.
    const std::set<std::wstring> existing = {L"C:\\u\\Desktop", L"C:\\u\\OneDrive\\Desktop",
                                             L"C:\\u\\Desktop\\"};
    // The existence check is passed in, so the test decides which folders exist and doesn't depend
    // on the machine it runs on.
    const auto exists = [&](const std::wstring& path) { return existing.count(path) > 0; };
    EXPECT_EQ(
        existing_without_repeats({L"C:\\u\\Desktop", L"C:\\u\\OneDrive\\Desktop", L"C:\\p\\Desktop"}, exists),
        (std::vector<std::wstring>{L"C:\\u\\Desktop", L"C:\\u\\OneDrive\\Desktop"}));
    // PUBLIC and USERPROFILE the same folder: one entry
    EXPECT_EQ(existing_without_repeats({L"C:\\u\\Desktop", L"C:\\u\\Desktop\\"}, exists),
              (std::vector<std::wstring>{L"C:\\u\\Desktop"}));
    EXPECT_TRUE(existing_without_repeats({L"C:\\none", L"C:\\p\\Desktop"}, exists).empty());
}

}  // namespace
}  // namespace orv
