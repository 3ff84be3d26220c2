#include "hotkey.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

struct ParsedCase {
    std::string text;
    uint32_t modifiers;
    uint32_t virtual_key;
};

TEST(ParseHotkey, ReadsCanonicalAndHandEditedTexts) {
    const ParsedCase cases[] = {
        {"PrintScreen", 0x4000, 0x2C},
        {"Ctrl + PrintScreen", 0x4002, 0x2C},
        // any case, any order, blanks or none
        {"ctrl+shift+s", 0x4006, 0x53},
        {"S + Shift + Ctrl", 0x4006, 0x53},
        {"  CONTROL + shift + S  ", 0x4006, 0x53},
        {"Control + Windows + F12", 0x400A, 0x7B},
        {"Win + ~", 0x4008, 0xC0},
        {"Win + `", 0x4008, 0xC0},
        // the four print-screen words
        {"Alt + PrtScn", 0x4001, 0x2C},
        {"Alt + prntscrn", 0x4001, 0x2C},
        {"Alt + SNAPSHOT", 0x4001, 0x2C},
        {"Alt + printscreen", 0x4001, 0x2C},
        // the last part that is not a modifier wins, an empty one included
        {"Ctrl + A + B", 0x4002, 0x42},
        {"Ctrl + + A", 0x4002, 0x41},
        {"Ctrl + Ctrl + A", 0x4002, 0x41},
        // letters, digits and the function keys at both ends of their ranges
        {"f", 0x4000, 0x46},
        {"F", 0x4000, 0x46},
        {"z", 0x4000, 0x5A},
        {"0", 0x4000, 0x30},
        {"Shift + 9", 0x4004, 0x39},
        {"f1", 0x4000, 0x70},
        {"F1", 0x4000, 0x70},
        {"F9", 0x4000, 0x78},
        {"F10", 0x4000, 0x79},
        {"F11", 0x4000, 0x7A},
        {"Alt + Tab", 0x4001, 0x09},
        {"Ctrl + Shift + Alt + Win + Space", 0x400F, 0x20},
        // Unicode white space around the parts (no-break space, ideographic space)
        {"Ctrl\xC2\xA0+\xE3\x80\x80" "A", 0x4002, 0x41},
        // the Kelvin sign's Unicode lower case is the letter k
        {"Ctrl + \xE2\x84\xAA", 0x4002, 0x4B},
    };
    for (const auto& c : cases) {
        const auto binding = parse_hotkey(c.text);
        ASSERT_TRUE(binding.has_value()) << c.text;
        EXPECT_EQ(binding->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(binding->virtual_key, c.virtual_key) << c.text;
    }
}

TEST(ParseHotkey, GivesNothingWithoutAKnownKey) {
    const std::string texts[] = {
        "",
        "Ctrl",
        "Ctrl + Shift",
        "Ctrl +",   // the trailing empty part is the last candidate
        "A +",
        "+",
        "Alt + Enter",
        "Ctrl + F13",
        "Ctrl + F0",
        "Ctrl + F01",
        "Ctrl + Esc",
        "Ctrl + Num1",
        "Ctrl + AB",
        "Ctrl + -",
        "Ctrl + \xC3\xA9",        // a letter outside A-Z
        "Ctrl + \xEF\xBC\xA1",    // full-width A
        "Ctrl + Print Screen",
        "Strg + A + Meta",        // an unknown word after the key is the key
    };
    for (const auto& text : texts) EXPECT_FALSE(parse_hotkey(text).has_value()) << text;
}

// Every text the settings program writes is read back: the modifiers in
// their fixed order, then one key name.
TEST(ParseHotkey, ReadsEveryCanonicalKeyName) {
    std::string names[] = {"A", "M", "Z", "0", "5", "9", "`", "F1", "F5", "F12",
                           "Tab", "Space", "PrintScreen"};
    for (const auto& name : names) {
        EXPECT_TRUE(parse_hotkey("Ctrl + Alt + Shift + Win + " + name).has_value()) << name;
        EXPECT_TRUE(parse_hotkey(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace orv
