#include "hotkey.h"

#include <string>

#include "text.h"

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

std::optional<uint32_t> key_code(std::string_view word) {
    if (word.size() == 1) {
        const char c = word[0];
        if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return static_cast<uint32_t>(c);
        if (c == '`' || c == '~') return 0xC0;  // VK_OEM_3
        return std::nullopt;
    }
    if (word.size() <= 3 && word[0] == 'f') {
        int number = 0;
        for (char c : word.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // "f01" is not a key word; only the plain numbers 1 to 12 are.
        if (word[1] == '0' || number < 1 || number > 12) return std::nullopt;
        return static_cast<uint32_t>(0x70 + number - 1);  // VK_F1..VK_F12
    }
    if (word == "tab") return 0x09;
    if (word == "space") return 0x20;
    if (word == "prtscn" || word == "prntscrn" || word == "snapshot" || word == "printscreen")
        return 0x2C;  // VK_SNAPSHOT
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

}  // namespace orv
