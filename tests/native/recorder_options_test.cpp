#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "video_recorder/recording_folder.h"
#include "video_recorder/recording_options.h"
#include "video_recorder/sound_switch.h"

namespace orv {
namespace {

TEST(RecordingOptions, MaxResolutionIsMatchedExactly) {
    struct Case {
        const char* text;
        FrameSize size;
    };
    // Blanks are accepted just as one on each side of a small x. Other spellings fall back to
    // 800x800, and so does 3840x2160, though it is well formed.
    const Case cases[] = {
        {"800x800", {800, 800}},       {"1280x720", {1280, 720}},
        {"1280 x 720", {1280, 720}},   {"1920x1080", {1920, 1080}},
        {"1920 x 1080", {1920, 1080}}, {"1280X720", {800, 800}},
        {"1920x1080 ", {800, 800}},    {" 1920x1080", {800, 800}},
        {"1920  x 1080", {800, 800}},  {"", {800, 800}},
        {"3840x2160", {800, 800}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(max_frame_size(c.text), c.size) << '"' << c.text << '"';
    }
}

TEST(RecordingOptions, RateIntervalAndCap) {
    struct Case {
        uint32_t max_fps, rate, interval;
        uint64_t cap;
    };
    // A rate of 60 is used for exactly 60, and the other values give 30. The interval is 1000 /
    // rate rounded down, so 60 gives 16, and the cap is rate times 60 seconds.
    const Case cases[] = {
        {30, 30, 33, 1800}, {60, 60, 16, 3600},  {45, 30, 33, 1800},
        {0, 30, 33, 1800},  {120, 30, 33, 1800}, {59, 30, 33, 1800},
    };
    for (const auto& c : cases) {
        uint32_t rate = frame_rate(c.max_fps);
        EXPECT_EQ(rate, c.rate) << c.max_fps;
        EXPECT_EQ(frame_interval_ms(rate), c.interval) << c.max_fps;
        EXPECT_EQ(frame_cap(rate, 60), c.cap) << c.max_fps;
    }
}

TEST(RecordingOptions, SoundSwitchReadingRule) {
    struct Case {
        std::optional<std::string> bytes;
        bool on;
    };
    // Sound is off just for "false" or "0" after trimming; a missing value counts as on. The
    // literal with the Unicode blanks is split because the letters f and a would otherwise be read
    // as part of the hex escape.
    const Case cases[] = {
        {std::nullopt, true},
        {"true", true},
        {"false", false},
        {"0", false},
        {"1", true},
        {"", true},
        {"  false\r\n", false},
        {"\t0 ", false},
        {"\xC2\xA0"
         "false\xE2\x80\x83",
         false},  // Unicode blanks are trimmed too
        {"False", true},
        {"FALSE", true},
        {"no", true},
        {"false false", true},
        {"fals\xFF", true},   // not UTF-8
        {"false\xC3", true},  // truncated sequence: not UTF-8, so on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sound_switch_on(c.bytes), c.on) << (c.bytes ? '"' + *c.bytes + '"' : "missing");
    }
}

TEST(RecordingOptions, WavRuleNeedsMoreThan500Bytes) {
    EXPECT_FALSE(wav_is_usable(0));
    EXPECT_FALSE(wav_is_usable(44));
    EXPECT_FALSE(wav_is_usable(500));
    EXPECT_TRUE(wav_is_usable(501));
}

TEST(RecordingOptions, FolderNameIsTheProcessIdInDecimal) {
    EXPECT_EQ(recording_folder_name(0), L"orvindale_0");
    EXPECT_EQ(recording_folder_name(4242), L"orvindale_4242");
    // The largest 32-bit value must print unsigned.
    EXPECT_EQ(recording_folder_name(4294967295u), L"orvindale_4294967295");
}

// Every file of a recording is named from the one folder value.
TEST(RecordingOptions, RecordingFolderHoldsEveryFileOfTheRecording) {
    struct Case {
        std::wstring temp, folder;
    };
    for (const Case& c : {Case{L"C:\\Temp\\", L"C:\\Temp\\orvindale_7"},
                          Case{L"C:\\Users\\A B\\Temp", L"C:\\Users\\A B\\Temp\\orvindale_7"}}) {
        const RecordingFolder folder = recording_folder_in(c.temp, 7);
        EXPECT_EQ(folder.path, c.folder);
        EXPECT_EQ(folder.system_track, c.folder + L"\\sys.wav");
        EXPECT_EQ(folder.mic_track, c.folder + L"\\mic.wav");
        EXPECT_EQ(folder.output, c.folder + L"\\output.mp4");
        EXPECT_EQ(folder.frame(0), c.folder + L"\\frame_0001.png");
        EXPECT_EQ(folder.frame(12344), c.folder + L"\\frame_12345.png");
    }
}

}  // namespace
}  // namespace orv
