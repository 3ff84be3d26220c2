#include "bin/settings/desktop_shortcuts.h"

#include "base/install_layout.h"
#include "base/path.h"
#include "base/text.h"

namespace orv {
namespace {

// U+2018 LEFT, U+2019 RIGHT, U+201A LOW-9 and U+201B HIGH-REVERSED-9 SINGLE
// QUOTATION MARK: E2 80 98 to E2 80 9B in UTF-8.
bool is_typographic_single_quote(std::string_view text, size_t i) {
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
           static_cast<unsigned char>(text[i + 1]) == 0x80 &&
           static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B;
}

std::string utf8_of(std::wstring_view text) {
    std::u16string wide;
    for (wchar_t c : text) wide.push_back(static_cast<char16_t>(c));
    return utf16_to_utf8(wide);
}

std::vector<std::wstring_view> components(std::wstring_view path) {
    std::vector<std::wstring_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != L'\\' && path[i] != L'/') continue;
        if (i > start) parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

bool starts_at_root(std::wstring_view path) {
    return !path.empty() && (path[0] == L'\\' || path[0] == L'/');
}

}  // namespace

std::string escape_single_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            out += "''";
        } else if (is_typographic_single_quote(text, i)) {
            const std::string_view quote = text.substr(i, 3);
            out += quote;
            out += quote;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

ShortcutScriptPaths shortcut_script_paths(std::wstring_view desktop, std::wstring_view install) {
    ShortcutScriptPaths paths;
    for (size_t row = 0; row < DESKTOP_SHORTCUTS.size(); ++row) {
        paths.shortcut_paths[row] = utf8_of(join_path(desktop, DESKTOP_SHORTCUTS[row].file_name));
        paths.target_paths[row] = utf8_of(join_path(install, DESKTOP_SHORTCUTS[row].target_name));
    }
    paths.working_folder = utf8_of(install);
    return paths;
}

std::string shortcut_script(const ShortcutScriptPaths& paths) {
    const std::string working = escape_single_quotes(paths.working_folder);
    std::string script = "$ws = New-Object -ComObject WScript.Shell;";
    for (size_t row = 0; row < DESKTOP_SHORTCUTS.size(); ++row) {
        const std::string s = "$s" + std::to_string(row + 1);
        script +=
            " " + s + " = $ws.CreateShortcut('" + escape_single_quotes(paths.shortcut_paths[row]) + "'); ";
        script += s + ".TargetPath = '" + escape_single_quotes(paths.target_paths[row]) + "'; ";
        script += s + ".WorkingDirectory = '" + working + "'; ";
        // The descriptions are the suite's own and hold no quote.
        script += s + ".Description = '" + utf8_of(DESKTOP_SHORTCUTS[row].description) + "'; ";
        script += s + ".Save();";
    }
    return script;
}

std::vector<std::wstring> powershell_arguments(const std::wstring& script) {
    return {L"-NoProfile", L"-NonInteractive", L"-Command", script};
}

bool same_path(std::wstring_view a, std::wstring_view b) {
    return starts_at_root(a) == starts_at_root(b) && components(a) == components(b);
}

std::vector<std::wstring> desktop_candidates(const std::optional<std::wstring>& user_profile,
                                             const std::optional<std::wstring>& public_folder) {
    std::vector<std::wstring> candidates;
    if (user_profile) {
        candidates.push_back(join_path(*user_profile, L"Desktop"));
        candidates.push_back(join_path(join_path(*user_profile, L"OneDrive"), L"Desktop"));
    }
    if (public_folder) candidates.push_back(join_path(*public_folder, L"Desktop"));
    return candidates;
}

std::vector<std::wstring> existing_without_repeats(const std::vector<std::wstring>& candidates,
                                                   const std::function<bool(const std::wstring&)>& exists) {
    std::vector<std::wstring> found;
    for (const auto& candidate : candidates) {
        if (!exists(candidate)) continue;
        bool repeat = false;
        for (const auto& earlier : found) repeat = repeat || same_path(earlier, candidate);
        if (!repeat) found.push_back(candidate);
    }
    return found;
}

}  // namespace orv
