#include "settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orv {
namespace {

using namespace std::string_literals;

// Serves as the writer's expected output and as input for the reader, so a change of default or
// layout has to be made here too. There is no line break after the last brace.
const std::string DEFAULT_FILE =
    "{\n"
    "  \"general\": {\n"
    "    \"open_browser\": true,\n"
    "    \"copy_to_clipboard\": true,\n"
    "    \"play_sound\": true,\n"
    "    \"image_compression\": \"palette\"\n"
    "  },\n"
    "  \"video\": {\n"
    "    \"max_resolution\": \"800x800\",\n"
    "    \"max_fps\": 30,\n"
    "    \"record_system_audio\": true,\n"
    "    \"record_mic_audio\": false\n"
    "  },\n"
    "  \"hotkeys\": {\n"
    "    \"screenshot\": \"PrintScreen\",\n"
    "    \"video\": \"Ctrl + PrintScreen\"\n"
    "  }\n"
    "}";

TEST(SettingsDefaults, MatchTheDocumentedValues) {
    const AppSettings s;
    EXPECT_TRUE(s.general.open_browser);
    EXPECT_TRUE(s.general.copy_to_clipboard);
    EXPECT_TRUE(s.general.play_sound);
    EXPECT_EQ(s.general.image_compression, IMAGE_COMPRESSION_PALETTE);
    EXPECT_EQ(s.video.max_resolution, "800x800");
    EXPECT_EQ(s.video.max_fps, 30u);
    EXPECT_TRUE(s.video.record_system_audio);
    EXPECT_FALSE(s.video.record_mic_audio);
    EXPECT_EQ(s.hotkeys, HotkeySettings{});
    EXPECT_EQ(HotkeySettings{}.screenshot, "PrintScreen");
    EXPECT_EQ(HotkeySettings{}.video, "Ctrl + PrintScreen");
    EXPECT_NE(IMAGE_COMPRESSION_PALETTE, IMAGE_COMPRESSION_LOSSLESS);
}

TEST(SettingsWriter, DefaultRecordIsTheEighteenLines) {
    const std::string text = write_settings_json(AppSettings{});
    EXPECT_EQ(text, DEFAULT_FILE);
    // Eighteen lines have 17 breaks, as the last line has none. Line ends are bare LF with no CR.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(SettingsWriter, WritesEveryMemberInFixedOrder) {
    AppSettings s;
    // These lists fill the members by position, so reordering the fields of a section would change
    // what is tested. Every switch is the opposite of its default, so a writer that ignored the
    // record would fail.
    s.general = {false, false, false, std::string(IMAGE_COMPRESSION_LOSSLESS)};
    // The largest 32-bit value shows that the rate is written as an unsigned number.
    s.video = {"1280x720", 4294967295u, false, true};
    s.hotkeys = {"Alt + F1", ""};
    EXPECT_EQ(write_settings_json(s),
              "{\n"
              "  \"general\": {\n"
              "    \"open_browser\": false,\n"
              "    \"copy_to_clipboard\": false,\n"
              "    \"play_sound\": false,\n"
              "    \"image_compression\": \"lossless\"\n"
              "  },\n"
              "  \"video\": {\n"
              "    \"max_resolution\": \"1280x720\",\n"
              "    \"max_fps\": 4294967295,\n"
              "    \"record_system_audio\": false,\n"
              "    \"record_mic_audio\": true\n"
              "  },\n"
              "  \"hotkeys\": {\n"
              "    \"screenshot\": \"Alt + F1\",\n"
              "    \"video\": \"\"\n"
              "  }\n"
              "}");
}

TEST(SettingsWriter, EscapesTextsExactly) {
    struct Case {
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        {"a\"b", R"("a\"b")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x1b", R"("\u001b")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"Stra\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"Stra\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.video.max_resolution = c.value;
        const std::string text = write_settings_json(s);
        const std::string line = "    \"max_resolution\": " + c.written + ",\n";
        EXPECT_NE(text.find(line), std::string::npos) << c.written << "\n" << text;
        // And the reader gives the same text back.
        auto back = parse_settings_json(text);
        ASSERT_TRUE(back) << c.written;
        EXPECT_EQ(back->video.max_resolution, c.value) << c.written;
    }
}

TEST(SettingsReader, DefaultFileGivesDefaultRecord) {
    auto s = parse_settings_json(DEFAULT_FILE);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, AppSettings{});
}

// Valid files: what each gives, relative to the defaults.
TEST(SettingsReader, AcceptsObjectAndArrayForms) {
    struct Case {
        const char* name;
        std::string text;
        AppSettings expected;
    };
    AppSettings fps_only;
    fps_only.video.max_fps = 60;
    AppSettings no_video;
    no_video.general.play_sound = false;
    no_video.hotkeys.video = "F9";
    AppSettings video_array;
    video_array.video = {"1280x720", 60, true, true};
    AppSettings general_array;
    general_array.general.open_browser = false;
    AppSettings limits;
    limits.video.max_fps = 4294967295u;
    AppSettings zero;
    zero.video.max_fps = 0;
    AppSettings reordered;
    reordered.hotkeys = {"B", "A"};
    reordered.general.image_compression = "lossless";
    AppSettings unicode;
    unicode.hotkeys.screenshot = "\xc3\xa9\xf0\x9f\x98\x80/";
    AppSettings escaped_name;
    escaped_name.video.max_fps = 7;

    const Case cases[] = {
        {"empty object", "{}", AppSettings{}},
        {"empty array", "[]", AppSettings{}},
        {"empty sections", R"({"general":{},"video":[],"hotkeys":{}})", AppSettings{}},
        {"one member", R"({"video":{"max_fps":60}})", fps_only},
        {"no video section", R"({"general":{"play_sound":false},"hotkeys":{"video":"F9"}})", no_video},
        {"video as array", R"({"video":["1280x720", 60, true, true]})", video_array},
        {"general as short array", R"({"general":[false]})", general_array},
        {"root as array", R"([[false], {}, []])", general_array},
        {"root array with video", R"([{}, ["1280x720", 60, true, true]])", video_array},
        {"largest fps", R"({"video":{"max_fps":4294967295}})", limits},
        {"zero fps", R"({"video":{"max_fps":0}})", zero},
        {"members in another order",
         R"({"hotkeys":{"video":"A","screenshot":"B"},"general":{"image_compression":"lossless"}})",
         reordered},
        {"other names skipped, any type",
         R"({"General":{"open_browser":false},"x":null,"y":[1,{"a":[null,-1.5e3]}],"z":{"max_fps":"s"},
            "video":{"fps":"x","Max_fps":1.5},"general":{"extra":{}}})",
         AppSettings{}},
        {"other name given twice", R"({"x":1,"x":2,"general":{"y":1,"y":true}})", AppSettings{}},
        {"unicode and escapes in texts", R"({"hotkeys":{"screenshot":"\u00e9\ud83d\ude00\/"}})", unicode},
        {"escaped member name", R"({"video":{"max\u005ffps":7}})", escaped_name},
        {"white space around", " \t\r\n{\"video\":{\"max_fps\":60}} \n\t\r ", fps_only},
        // Well-formed values that the JSON parser itself cannot hold.
        {"number beyond a double", R"({"x":1e400,"video":{"max_fps":60}})", fps_only},
        {"negative number beyond a double", R"({"x":-1e400,"video":{"max_fps":60}})", fps_only},
        {"integer of 400 digits", "{\"x\":1" + std::string(400, '0') + ",\"video\":{\"max_fps\":60}}",
         fps_only},
        {"lone high surrogate", R"({"x":"\ud800","video":{"max_fps":60}})", fps_only},
        {"lone low surrogate amid text", R"({"x":"a\udc00b\"","video":{"max_fps":60}})", fps_only},
        {"high surrogate before a non-low escape", R"({"x":"\ud800\u0041","video":{"max_fps":60}})",
         fps_only},
        {"lone surrogate in a member name", R"({"\ud800":1,"video":{"\udfff" : true,"max_fps":60}})",
         fps_only},
        {"such values nested in skipped members",
         R"({"x":[1E+400,{"y":["\ud800",-1e999]}],"video":{"z":[1e400],"max_fps":60}})", fps_only},
        {"an underflow is a number like any other", R"({"x":1e-400,"video":{"max_fps":60}})", fps_only},
    };
    for (const Case& c : cases) {
        auto s = parse_settings_json(c.text);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(*s, c.expected) << c.name;
    }
}

// Each of these makes the whole file invalid.
TEST(SettingsReader, RefusesInvalidFiles) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"white space only", " \n\t "},
        {"fps as string", R"({"video":{"max_fps":"60"}})"},
        {"bool as number", R"({"general":{"open_browser":1}})"},
        {"section as null", R"({"general":null})"},
        {"text as null", R"({"hotkeys":{"video":null}})"},
        {"text as number", R"({"video":{"max_resolution":800}})"},
        {"section as text", R"({"video":"fast"})"},
        {"bool as string", R"({"general":{"play_sound":"true"}})"},
        {"root as text", R"("settings")"},
        {"root as number", "1"},
        {"root as null", "null"},
        {"fps too large", R"({"video":{"max_fps":4294967296}})"},
        {"fps far too large", R"({"video":{"max_fps":18446744073709551616}})"},
        {"fps negative", R"({"video":{"max_fps":-1}})"},
        {"fps minus zero", R"({"video":{"max_fps":-0}})"},
        {"fps with fraction", R"({"video":{"max_fps":30.0}})"},
        {"fps with exponent", R"({"video":{"max_fps":3e1}})"},
        {"fps leading zero", R"({"video":{"max_fps":030}})"},
        {"fps with plus", R"({"video":{"max_fps":+30}})"},
        {"known member twice", R"({"video":{"max_fps":30,"max_fps":30}})"},
        {"section twice", R"({"video":{},"video":{}})"},
        {"name twice after unescaping", R"({"general":{"play_sound":true,"play\u005fsound":true}})"},
        {"video array of five", R"({"video":["1280x720", 60, true, true, false]})"},
        {"hotkeys array of three", R"({"hotkeys":["a","b","c"]})"},
        {"root array of four", R"([{}, {}, {}, {}])"},
        {"array value of wrong type", R"({"video":[60]})"},
        {"fault after good values", R"({"general":{"open_browser":false},"video":{"max_fps":null}})"},
        {"trailing comma in object", R"({"video":{"max_fps":30,}})"},
        {"trailing comma in array", R"({"general":[true,]})"},
        {"line comment", "{} // note"},
        {"block comment", "{/* note */}"},
        {"single quotes", "{'video':{}}"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"text after the value", "{} x"},
        {"second value", "{} {}"},
        {"unclosed object", R"({"video":{"max_fps":30})"},
        {"invalid UTF-8 in a text", "{\"hotkeys\":{\"video\":\"\xff\"}}"},
        {"invalid UTF-8 after the value", "{} \xc3"},
        {"raw control character in a text", "{\"hotkeys\":{\"video\":\"a\tb\"}}"},
        {"lone surrogate escape", R"({"hotkeys":{"video":"\ud800"}})"},
        {"bad escape", R"({"hotkeys":{"video":"\x41"}})"},
        {"NUL after the value", "{}\0"s},
        {"NUL then more text", "{\"video\":{}}\0 {\"video\":{\"max_fps\":\"x\"}}"s},
        {"bare word", "{\"general\":{\"play_sound\":True}}"},
        // Out-of-range numbers and lone surrogates in known members, by those
        // members' own rules.
        {"fps beyond a double", R"({"video":{"max_fps":1e400}})"},
        {"fps of 400 digits", "{\"video\":{\"max_fps\":1" + std::string(400, '0') + "}}"},
        {"bool beyond a double", R"({"general":{"open_browser":-1e400}})"},
        {"lone low surrogate in a text", R"({"hotkeys":{"screenshot":"\udc00"}})"},
        {"lone surrogate in a text of an array section", R"({"hotkeys":["\ud800"]})"},
        {"section beyond a double", R"({"video":1e400})"},
        // Malformed values stay malformed.
        {"number beyond a double with junk", R"({"x":1e400e})"},
        {"number beyond a double with a leading zero", R"({"x":01e400})"},
        {"unclosed string with a lone surrogate", R"({"x":"\ud800})"},
        {"lone surrogate then a bad escape", R"({"x":"\ud800\x"})"},
        {"lone surrogate string without a colon", R"({"\ud800" 1})"},
        {"lone surrogate with a raw control character", "{\"x\":\"\\ud800\t\"}"},
        {"lone surrogate escape cut short", R"({"x":"\ud800\u12"})"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse_settings_json(c.text)) << c.name;
    }
}

TEST(SettingsReader, DeepNestingInSkippedMembersIsHandled) {
    // At 100000 levels a reader that called itself for each bracket could run out of stack, even
    // though the member is skipped.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto s = parse_settings_json("{\"x\":" + deep + "}");
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, AppSettings{});
    // Skipped values still have to be well formed, so unclosed brackets make the file invalid.
    EXPECT_FALSE(parse_settings_json("{\"x\":" + std::string(100000, '[') + "}"));
}

TEST(SettingsRoundTrip, WrittenRecordsReadBack) {
    AppSettings s;
    // The compression text is neither of the two known names, yet it has to come back unchanged.
    s.general = {false, true, false, "\"quoted\" \\ \x01"};
    s.video = {"\n\r\t\b\f\x7f", 0, false, true};
    // The length makes this a string of one NUL, which must not come back as an empty one.
    s.hotkeys = {"Ctrl + Shift + \xe2\x82\xac", std::string("\0", 1)};
    auto back = parse_settings_json(write_settings_json(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

}  // namespace
}  // namespace orv
