#include "hotkey.h"

#include <array>
#include <iterator>
#include <string>

#include "base/text.h"

namespace orv {
namespace {

// Every modifier and key word is ASCII, so only characters whose Unicode
// lower case is ASCII can ever match: A-Z and the Kelvin sign (U+212A, lower
// case "k"). Anything else is kept as is and matches nothing.
std::string fold_for_matching(std::string_view part) {
    static constexpr std::string_view KELVIN_SIGN = "\xE2\x84\xAA";
    std::string folded;
    folded.reserve(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        if (part.substr(i, KELVIN_SIGN.size()) == KELVIN_SIGN) {
            folded += 'k';
            i += KELVIN_SIGN.size() - 1;
            continue;
        }
        char c = part[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        folded += c;
    }
    return folded;
}

std::optional<uint32_t> modifier_flag(std::string_view word) {
    if (word == "alt") return HOTKEY_MOD_ALT;
    if (word == "ctrl" || word == "control") return HOTKEY_MOD_CONTROL;
    if (word == "shift") return HOTKEY_MOD_SHIFT;
    if (word == "win" || word == "windows") return HOTKEY_MOD_WIN;
    return std::nullopt;
}

struct KeyName {
    std::string_view name;
    uint32_t virtual_key;
};

constexpr std::string_view DIGITS_AND_LETTERS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view FUNCTION_KEY_NAMES[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                   "F7", "F8", "F9", "F10", "F11", "F12"};

// Every key a hotkey text can name, under the name the settings program
// writes; the parser matches the same names without regard to case.
constexpr auto KEY_TABLE = [] {
    std::array<KeyName, 3 + DIGITS_AND_LETTERS.size() + std::size(FUNCTION_KEY_NAMES) + 1> table{};
    size_t n = 0;
    table[n++] = {"Tab", 0x09};          // VK_TAB
    table[n++] = {"Space", 0x20};        // VK_SPACE
    table[n++] = {"PrintScreen", 0x2C};  // VK_SNAPSHOT
    // The digit and letter keys' codes are the characters' own codes.
    for (size_t i = 0; i < DIGITS_AND_LETTERS.size(); ++i)
        table[n++] = {DIGITS_AND_LETTERS.substr(i, 1), static_cast<uint32_t>(DIGITS_AND_LETTERS[i])};
    for (size_t i = 0; i < std::size(FUNCTION_KEY_NAMES); ++i)
        table[n++] = {FUNCTION_KEY_NAMES[i], static_cast<uint32_t>(0x70 + i)};  // VK_F1..VK_F12
    table[n++] = {"`", 0xC0};                                                   // VK_OEM_3
    return table;
}();

// Other words a hand-edited file may use for a key.
constexpr KeyName KEY_ALIASES[] = {
    {"~", 0xC0},
    {"prtscn", 0x2C},
    {"prntscrn", 0x2C},
    {"snapshot", 0x2C},
};

bool equals_ascii_lower(std::string_view lower_word, std::string_view name) {
    if (lower_word.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower_word[i] != c) return false;
    }
    return true;
}

std::optional<uint32_t> key_code(std::string_view word) {
    for (const auto& key : KEY_TABLE)
        if (equals_ascii_lower(word, key.name)) return key.virtual_key;
    for (const auto& key : KEY_ALIASES)
        if (word == key.name) return key.virtual_key;
    return std::nullopt;
}

}  // namespace

std::optional<HotkeyBinding> parse_hotkey(std::string_view text) {
    uint32_t modifiers = HOTKEY_MOD_NOREPEAT;
    std::optional<std::string> candidate;
    size_t start = 0;
    while (true) {
        const size_t plus = text.find('+', start);
        const std::string_view raw =
            text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        std::string word = fold_for_matching(trim_unicode_whitespace(raw));
        if (auto flag = modifier_flag(word)) {
            modifiers |= *flag;
        } else {
            candidate = std::move(word);
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!candidate) return std::nullopt;
    const auto code = key_code(*candidate);
    if (!code) return std::nullopt;
    return HotkeyBinding{modifiers, *code};
}

std::optional<std::string_view> key_name(uint32_t virtual_key) {
    for (const auto& key : KEY_TABLE)
        if (key.virtual_key == virtual_key) return key.name;
    return std::nullopt;
}

std::optional<std::string> format_hotkey(bool ctrl, bool alt, bool shift, bool win, uint32_t virtual_key) {
    const auto name = key_name(virtual_key);
    if (!name) return std::nullopt;
    std::string text;
    const auto add = [&text](std::string_view part) {
        if (!text.empty()) text += " + ";
        text += part;
    };
    if (ctrl) add("Ctrl");
    if (alt) add("Alt");
    if (shift) add("Shift");
    if (win) add("Win");
    add(*name);
    return text;
}

}  // namespace orv
