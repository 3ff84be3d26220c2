#include "hotkey.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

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
        {"Ctrl\xC2\xA0+\xE3\x80\x80"
         "A",
         0x4002, 0x41},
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
        "Ctrl +",  // the trailing empty part is the last candidate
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
        "Ctrl + \xC3\xA9",      // a letter outside A-Z
        "Ctrl + \xEF\xBC\xA1",  // full-width A
        "Ctrl + Print Screen",
        "Strg + A + Meta",  // an unknown word after the key is the key
    };
    for (const auto& text : texts) EXPECT_FALSE(parse_hotkey(text).has_value()) << text;
}

// Every text the settings program writes is read back: the modifiers in
// their fixed order, then one key name.
TEST(ParseHotkey, ReadsEveryCanonicalKeyName) {
    std::string names[] = {"A",  "M",  "Z",   "0",   "5",     "9",          "`",
                           "F1", "F5", "F12", "Tab", "Space", "PrintScreen"};
    for (const auto& name : names) {
        EXPECT_TRUE(parse_hotkey("Ctrl + Alt + Shift + Win + " + name).has_value()) << name;
        EXPECT_TRUE(parse_hotkey(name).has_value()) << name;
    }
}

TEST(KeyName, NamesTheHotkeyKeysOnly) {
    const std::pair<uint32_t, std::string_view> named[] = {
        {0x09, "Tab"}, {0x20, "Space"}, {0x2C, "PrintScreen"}, {0x30, "0"},   {0x39, "9"}, {0x41, "A"},
        {0x5A, "Z"},   {0x70, "F1"},    {0x79, "F10"},         {0x7B, "F12"}, {0xC0, "`"},
    };
    for (const auto& [code, name] : named) EXPECT_EQ(key_name(code), name) << code;
    const uint32_t unnamed[] = {
        0x00,
        0x08 /* Backspace */,
        0x0D /* Enter */,
        0x10 /* Shift */,
        0x1B /* Escape */,
        0x25,
        0x26,
        0x27,
        0x28 /* arrows */,
        0x2D,
        0x2E /* Insert, Delete */,
        0x2F,
        0x3A,
        0x40,
        0x5B,
        0x60,
        0x69 /* keypad digits */,
        0x6B,
        0x7C /* F13 */,
        0x87 /* F24 */,
        0xBA,
        0xBD,
        0xBF,
        0xC1,
        0xDE,
        0x161,
        0x10041 /* a letter's code with high bits */,
    };
    for (uint32_t code : unnamed) EXPECT_FALSE(key_name(code).has_value()) << code;
}

TEST(FormatHotkey, ModifiersInFixedOrderThenTheKey) {
    EXPECT_EQ(format_hotkey(true, false, true, false, 'S'), "Ctrl + Shift + S");
    EXPECT_EQ(format_hotkey(false, false, false, false, 'S'), "S");
    EXPECT_EQ(format_hotkey(false, true, false, false, 0x2C), "Alt + PrintScreen");
    EXPECT_EQ(format_hotkey(false, false, false, true, 0x7B), "Win + F12");
    EXPECT_EQ(format_hotkey(true, false, false, false, 0xC0), "Ctrl + `");
    EXPECT_EQ(format_hotkey(true, true, true, true, '1'), "Ctrl + Alt + Shift + Win + 1");
    // a key without a name gives nothing, whatever is held
    EXPECT_FALSE(format_hotkey(false, false, false, false, 0x0D).has_value());
    EXPECT_FALSE(format_hotkey(true, true, true, true, 0x25).has_value());
}

// The writer and the reader share one key table: every text the writer can
// produce, over every key code and every set of held modifiers, reads back
// as the same key and modifiers.
TEST(FormatHotkey, EveryWrittenTextParsesBack) {
    int named_keys = 0;
    for (uint32_t code = 0; code <= 0x1FF; ++code) {
        if (!key_name(code)) continue;
        ++named_keys;
        for (uint32_t held = 0; held < 16; ++held) {
            const bool ctrl = held & 1, alt = held & 2, shift = held & 4, win = held & 8;
            const auto text = format_hotkey(ctrl, alt, shift, win, code);
            ASSERT_TRUE(text.has_value()) << code;
            const uint32_t modifiers = HOTKEY_MOD_NOREPEAT | (ctrl ? HOTKEY_MOD_CONTROL : 0) |
                                       (alt ? HOTKEY_MOD_ALT : 0) | (shift ? HOTKEY_MOD_SHIFT : 0) |
                                       (win ? HOTKEY_MOD_WIN : 0);
            EXPECT_EQ(parse_hotkey(*text), (HotkeyBinding{modifiers, code})) << *text;
        }
    }
    // Tab, Space, PrintScreen, ten digits, 26 letters, F1-F12, the backquote.
    EXPECT_EQ(named_keys, 52);
}

}  // namespace
}  // namespace orv
