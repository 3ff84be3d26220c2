#include "video_recorder/recorder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/win_handle.h"
#include "png/png.h"
#include "settings.h"
#include "support/app_data.h"
#include "support/clipboard.h"
#include "support/input.h"
#include "support/recorder_support.h"
#include "support/system_stand_in.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "support/upload_service.h"
#include "video_recorder/control_bar.h"
#include "video_recorder/ffmpeg_command.h"
#include "video_recorder/recorder_state.h"
#include "video_recorder/recording_options.h"

namespace orv {
namespace {

using test::clear_clipboard;
using test::make_sparse_terabyte;
using test::read_clipboard_text;

using namespace std::chrono_literals;

std::wstring beside_tests(const wchar_t* name) {
    return sibling_path(*executable_path(), name);
}

// The recorder runs inside the test process, so the current process id gives the same folder name
// that it uses. GetTempPathW returns the length without the terminator and a path ending in a
// backslash, so the name can be appended directly. The result itself has no trailing backslash.
std::wstring recording_folder() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, n) + recording_folder_name(GetCurrentProcessId());
}

// The recorded region: its own colours, well below the bar (which stands
// 54 pixels above the selection and is captured opaque under Wine).
constexpr RECT REGION{300, 400, 300 + 1001, 400 + 501};
// Red fills the left side and blue the right, which lets the GIF test detect a mirrored picture or
// swapped colour channels.
constexpr COLORREF RED = RGB(255, 0, 0), BLUE = RGB(0, 0, 255);

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        // A sound switch left by another test would turn the sound off.
        DeleteFileW(beside_tests(L".orvindale_video_settings").c_str());
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", nullptr);
        SetEnvironmentVariableW(L"ORV_TEST_EXIT_CODE", nullptr);
        ASSERT_TRUE(where_.placed());
        ASSERT_FALSE(path_exists(FFMPEG_FALLBACK_PATH));
        remove_directory_tree(recording_folder());
        clear_clipboard();
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", nullptr);
        SetEnvironmentVariableW(L"ORV_TEST_EXIT_CODE", nullptr);
        test::key_up(VK_ESCAPE);
        test::key_up(VK_RETURN);
        RECORDING_PAUSED.exchange(false);
        DeleteFileW(beside_tests(L".orvindale_video_settings").c_str());
    }

    void use_settings(uint32_t max_fps, bool mic) {
        AppSettings settings;
        settings.general.open_browser = false;
        settings.video.max_fps = max_fps;
        settings.video.record_system_audio = true;  // fails under Wine: left out
        settings.video.record_mic_audio = mic;
        ASSERT_TRUE(save_settings(settings));
    }
    // The search asks the system's where.exe: this one prints the variable
    // use_ffmpeg sets, and finds nothing without it.
    test::SystemProgramStandIn where_{L"where.exe", L"where.exe"};

    void use_ffmpeg(const std::wstring& program) {
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", (program + L"\r\n").c_str());
    }

    // Records the region for about `length`, then holds Escape down until
    // the recording returns. Gives its result and the time recorded.
    Status record_for(std::chrono::milliseconds length, const Config& config,
                      std::chrono::milliseconds* recorded = nullptr, WORD stop_key = VK_ESCAPE,
                      const std::function<void()>& meanwhile = nullptr) {
        // Declared before the thread so that the window stays up until the recording has been
        // joined.
        test::ColourWindow colours(REGION, RED, BLUE);
        std::optional<Status> result;
        auto start = std::chrono::steady_clock::now();
        // The thread captures locals and the config by reference, which holds because nothing
        // returns between here and the join. The result is read after the join, so it needs no
        // lock.
        std::thread recorder([&] {
            result = record_video(REGION.left, REGION.top, REGION.right - REGION.left,
                                  REGION.bottom - REGION.top, config);
        });
        // Runs on the test thread while recording goes on. Its time comes on top of the length and
        // is part of the recorded time.
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(length);
        // Taken before the key goes down, so encoding and upload do not count as recorded time.
        // Thread start-up does count.
        auto stop = std::chrono::steady_clock::now();
        test::key_down(stop_key);
        recorder.join();
        test::key_up(stop_key);
        if (recorded) *recorded = std::chrono::duration_cast<std::chrono::milliseconds>(stop - start);
        return std::move(*result);
    }

    // Without a service this gives a default Config, so tests that need the upload skip themselves
    // first.
    Config service_config() {
        auto service = test::upload_service();
        Config config;
        if (service) {
            config.api_endpoint = service->endpoint;
            config.api_key = service->key;
        }
        return config;
    }

    // The uploaded file, fetched by the link the recorder put on the clipboard.
    std::optional<std::string> uploaded_bytes() {
        // The clipboard must be cleared before each recording, or a link from an earlier one would
        // be fetched and hide a failed upload.
        std::string url = read_clipboard_text();
        if (url.empty()) return std::nullopt;
        auto reply = test::http_get(url);
        if (!reply || reply->status != 200) return std::nullopt;
        return reply->body;
    }

    std::map<std::string, std::string> probe_upload();

    // As a member it is built before SetUp and destroyed after TearDown, so it covers every
    // settings file a test saves.
    test::AppDataScope app_data_;
};

// Parses key=value lines and keeps the first value of each key. With video and then audio,
// codec_type stays "video", r_frame_rate stays that of the video, and the second codec_type line
// adds the separate "audio" entry. If the script fails the map is empty.
std::map<std::string, std::string> ffprobe(const std::wstring& file) {
    auto out = test::run_unix_script(
        "ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate:format=duration "
        "-of default=noprint_wrappers=1 '" +
        test::unix_path_of(file) + "'");
    std::map<std::string, std::string> fields;
    if (!out) return fields;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_type" && value == "audio") fields["audio"] = "yes";
        if (!fields.count(key)) fields[key] = value;  // the video stream comes first
    }
    return fields;
}

// Failure is reported without ending the test, and the empty map makes the caller's width check
// fail too. The temporary directory lasts until ffprobe has read the file and returned its map.
std::map<std::string, std::string> Recorder::probe_upload() {
    auto bytes = uploaded_bytes();
    if (!bytes) {
        ADD_FAILURE() << "no link on the clipboard or the object is not there";
        return {};
    }
    test::TempDir dir;
    EXPECT_TRUE(write_file_atomically(dir.file(L"got.mp4"), *bytes));
    return ffprobe(dir.file(L"got.mp4"));
}

TEST_F(Recorder, Mp4ThroughFfmpegIsUploadedWithFittedSizeRateAndLength) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    for (uint32_t fps : {30u, 60u}) {
        SCOPED_TRACE(fps);
        // SetUp runs once per test, not per pass, so the second frame rate needs its own clearing.
        clear_clipboard();
        use_settings(fps, false);
        use_ffmpeg(beside_tests(L"ffmpeg.exe"));
        std::chrono::milliseconds recorded;
        Status status = record_for(1500ms, service_config(), &recorded);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a successful status.
        ASSERT_TRUE(status) << status.error().to_string();
        EXPECT_FALSE(path_exists(recording_folder()));
        auto probe = probe_upload();
        // 1001 x 501 into 800 x 800: scaled by 800/1001 to 800 x 400.
        EXPECT_EQ(probe["width"], "800");
        EXPECT_EQ(probe["height"], "400");
        EXPECT_EQ(probe["r_frame_rate"], std::to_string(fps) + "/1");
        EXPECT_EQ(probe.count("audio"), 0u);
        // The frames were paced at the nominal rate, so the film lasts about
        // as long as the recording did (less when captures were slow).
        double duration = std::stod(probe.count("duration") ? probe["duration"] : "0");
        // For 1500 ms recorded this is 1.5, so the film must last between 0.45 and 1.8 seconds. A
        // missing duration becomes 0 and fails the lower bound instead of making stod throw.
        double seconds = recorded.count() / 1000.0;
        EXPECT_GT(duration, seconds * 0.3) << seconds;
        EXPECT_LT(duration, seconds * 1.2) << seconds;
    }
}

TEST_F(Recorder, Mp4CarriesTheMicrophoneTrack) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    use_settings(30, true);  // the system track fails under Wine and is left out
    use_ffmpeg(beside_tests(L"ffmpeg.exe"));
    Status status = record_for(2500ms, service_config());
    ASSERT_TRUE(status) << status.error().to_string();
    auto probe = probe_upload();
    EXPECT_EQ(probe["width"], "800");
    EXPECT_EQ(probe["audio"], "yes");
}

TEST_F(Recorder, WithoutFfmpegAGifLoopsWithOneDelayPerFrameAndTheScreenColours) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    for (uint32_t fps : {30u, 60u}) {
        SCOPED_TRACE(fps);
        clear_clipboard();
        use_settings(fps, false);
        std::chrono::milliseconds recorded;
        Status status = record_for(700ms, service_config(), &recorded);
        ASSERT_TRUE(status) << status.error().to_string();
        EXPECT_FALSE(path_exists(recording_folder()));
        auto bytes = uploaded_bytes();
        ASSERT_TRUE(bytes);
        auto gif = test::read_gif(*bytes);
        ASSERT_TRUE(gif);
        EXPECT_TRUE(gif->loops_forever);
        EXPECT_EQ(gif->width, 800u);
        EXPECT_EQ(gif->height, 400u);
        ASSERT_FALSE(gif->delays.empty());
        // The loop paces itself: never more frames than intervals elapsed.
        const uint32_t interval = frame_interval_ms(fps);
        // With an interval of 33 ms, 700 ms recorded allows 700 / 33 + 2 = 23 frames. The 2 leaves
        // room for the frame at the start and for rounding.
        EXPECT_LE(gif->delays.size(), recorded.count() / interval + 2);
        // GIF delays are whole hundredths of a second: 1000 / 30 is 33 ms, cut to 3, and 1000 / 60
        // is 16 ms, cut to 1.
        for (uint16_t delay : gif->delays) EXPECT_EQ(delay, fps == 60 ? 1 : 3);
        // Four bytes per pixel, row by row: pixel (10, 5) starts at byte (5 * 800 + 10) * 4 =
        // 16040. Byte 0 is red and byte 2 is blue.
        auto px = [&](uint32_t x, uint32_t y) { return &gif->first_frame[(size_t{y} * 800 + x) * 4]; };
        for (uint32_t y : {5u, 200u, 395u}) {
            EXPECT_EQ(px(10, y)[0], 255);
            EXPECT_EQ(px(10, y)[2], 0);
            EXPECT_EQ(px(790, y)[0], 0);
            EXPECT_EQ(px(790, y)[2], 255);
        }
    }
}

TEST_F(Recorder, SoundSwitchOffGivesAnMp4WithoutAudio) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    // The microphone is enabled in the settings below, so a missing track can be put down to this
    // file. The space and newline check that padding around the word is accepted.
    ASSERT_TRUE(write_file_atomically(beside_tests(L".orvindale_video_settings"), " false\n"));
    use_settings(30, true);
    use_ffmpeg(beside_tests(L"ffmpeg.exe"));
    Status status = record_for(1500ms, service_config());
    ASSERT_TRUE(status) << status.error().to_string();
    EXPECT_FALSE(SOUND_ON.load());
    auto probe = probe_upload();
    EXPECT_EQ(probe["width"], "800");
    EXPECT_EQ(probe.count("audio"), 0u);
}

TEST_F(Recorder, PausedTimeCapturesNothingAndTheNextRecordingRuns) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    use_settings(30, false);
    // Running until the countdown has moved, paused for 2.7 s, running for
    // 600 ms, then stopped while paused: only the running stretches give
    // frames, and the countdown stands still while paused.
    std::chrono::milliseconds recorded;
    std::chrono::steady_clock::duration paused_for{};
    uint32_t at_pause = 0, later_in_pause = 0;
    Status status = record_for(600ms, service_config(), &recorded, VK_ESCAPE, [&] {
        ASSERT_TRUE(test::wait_until([] { return REMAINING_SECS.load() < MAX_RECORDING_SECS; }, 20s));
        const auto pause_start = std::chrono::steady_clock::now();
        RECORDING_PAUSED.exchange(true);
        std::this_thread::sleep_for(1200ms);
        at_pause = REMAINING_SECS.load();
        std::this_thread::sleep_for(1500ms);
        later_in_pause = REMAINING_SECS.load();
        RECORDING_PAUSED.exchange(false);
        paused_for = std::chrono::steady_clock::now() - pause_start;
        std::this_thread::sleep_for(600ms);
        RECORDING_PAUSED.exchange(true);
    });
    ASSERT_TRUE(status) << status.error().to_string();
    EXPECT_LT(at_pause, MAX_RECORDING_SECS);
    EXPECT_EQ(later_in_pause, at_pause) << "the countdown went on during the pause";
    auto first = test::read_gif(uploaded_bytes().value_or(""));
    ASSERT_TRUE(first);
    const int64_t running_ms =
        recorded.count() - std::chrono::duration_cast<std::chrono::milliseconds>(paused_for).count() - 600;
    EXPECT_GE(first->delays.size(), 2u);
    EXPECT_LE(static_cast<int64_t>(first->delays.size()), running_ms / 33 + 3) << running_ms;

    // The pause left set by the first recording does not carry over.
    clear_clipboard();
    status = record_for(500ms, service_config());
    ASSERT_TRUE(status) << status.error().to_string();
    auto second = test::read_gif(uploaded_bytes().value_or(""));
    ASSERT_TRUE(second) << "the second recording captured nothing";
    EXPECT_GE(second->delays.size(), 2u);
}

// A whole recording, left to end by itself: the countdown goes down a
// second at a time and stands still during a pause of 5 s, and the
// recording ends after 60 s of unpaused time (or at the frame cap, whichever
// comes first; at 60 frames per second the cap is 3600 frames of at least
// 16 ms each), so the pause does not shorten it. About 70 s of wall time.
TEST_F(Recorder, EndsByItselfAfterSixtySecondsOfUnpausedTime) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    use_settings(60, false);
    use_ffmpeg(beside_tests(L"ffmpeg.exe"));
    constexpr RECT SMALL{300, 400, 300 + 64, 400 + 48};
    test::ColourWindow colours(SMALL, RED, BLUE);
    // Values no recording leaves behind, so the start shows.
    REMAINING_SECS.store(0);
    std::atomic<bool> done{false};
    std::optional<Status> result;
    const auto start = std::chrono::steady_clock::now();
    std::thread recorder([&] {
        result = record_video(SMALL.left, SMALL.top, 64, 48, service_config());
        done = true;
    });
    // The countdown as seen every 20 ms, from the recording's 60 on.
    std::vector<uint32_t> seen;
    std::optional<std::chrono::steady_clock::time_point> loop_ended;
    std::chrono::steady_clock::duration paused_for{};
    bool pause_done = false, pause_moved = false;
    while (!done) {
        const uint32_t value = REMAINING_SECS.load();
        if (seen.empty() ? value == MAX_RECORDING_SECS : seen.back() != value) seen.push_back(value);
        // Cleared before the 60 is stored, set when the frame loop ends.
        if (!seen.empty() && !loop_ended && STOP_RECORDING.load())
            loop_ended = std::chrono::steady_clock::now();
        if (!pause_done && !seen.empty() && value <= 50) {
            const auto pause_start = std::chrono::steady_clock::now();
            RECORDING_PAUSED.exchange(true);
            std::this_thread::sleep_for(300ms);  // the loop sees the pause
            const uint32_t pause_value = REMAINING_SECS.load();
            while (std::chrono::steady_clock::now() - pause_start < 5s) {
                if (REMAINING_SECS.load() != pause_value) pause_moved = true;
                std::this_thread::sleep_for(20ms);
            }
            RECORDING_PAUSED.exchange(false);
            paused_for = std::chrono::steady_clock::now() - pause_start;
            pause_done = true;
        }
        std::this_thread::sleep_for(20ms);
    }
    recorder.join();
    ASSERT_TRUE(result && *result) << (result ? result->error().to_string() : "no result");
    EXPECT_TRUE(pause_done);
    EXPECT_FALSE(pause_moved) << "the countdown went on during the pause";

    // 60, 59, ... one second at a time.
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i] + 1, seen[i - 1]) << "at " << i;
    // Ended by the recorder itself after 60 s of unpaused time, or at the
    // frame cap, which 3600 turns of at least 16 ms reach no sooner than
    // 57.6 s in; so the countdown got to 3 or lower.
    EXPECT_LE(seen.back(), 3u);
    ASSERT_TRUE(loop_ended);
    const double unpaused_s = std::chrono::duration<double>(*loop_ended - start - paused_for).count();
    EXPECT_GE(unpaused_s, 57.5) << "the pause shortened the recording";
    EXPECT_LE(unpaused_s, 66.0);
    // The frames of the MP4, counted by ffprobe.
    auto bytes = uploaded_bytes();
    ASSERT_TRUE(bytes);
    test::TempDir dir;
    ASSERT_TRUE(write_file_atomically(dir.file(L"got.mp4"), *bytes));
    const auto counted = test::run_unix_script(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of default=noprint_wrappers=1:nokey=1 '" +
        test::unix_path_of(dir.file(L"got.mp4")) + "'");
    ASSERT_TRUE(counted);
    const uint64_t frames = std::stoull("0" + *counted);
    EXPECT_LE(frames, frame_cap(60, MAX_RECORDING_SECS));
    EXPECT_GE(frames, 100u);
}

// Neither a clipboard that stays taken nor the browser step turns a
// successful recording into an error.
TEST_F(Recorder, ClipboardHeldByAnotherProgramIsNotAnError) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    AppSettings settings;
    settings.video.record_system_audio = false;
    ASSERT_TRUE(save_settings(settings));  // clipboard and browser both on
    const std::string log_before = test::read_text_file(test::browser_log_path());
    // Another thread of ours holds the clipboard open throughout.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        held = OpenClipboard(nullptr) != 0;
        while (!release) Sleep(10);
        if (held) CloseClipboard();
    });
    ASSERT_TRUE(test::wait_until([&] { return held.load(); }));
    Status status = record_for(500ms, service_config());
    release = true;
    holder.join();
    EXPECT_TRUE(status) << status.error().to_string();
    // The link still went to the browser.
    EXPECT_TRUE(test::wait_until(
        [&] { return test::read_text_file(test::browser_log_path()).size() > log_before.size(); }, 10s));
}

// Points the shell's "open" of http links at a program that does not exist
// while it lives, so opening a link in the browser fails.
class BrokenBrowser {
public:
    BrokenBrowser() {
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, key_.put()) != ERROR_SUCCESS) {
            return;
        }
        wchar_t value[1024] = {};
        DWORD size = sizeof value;
        if (RegQueryValueExW(key_.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS) {
            return;
        }
        saved_ = value;
        const std::wstring broken = L"\"C:\\no such folder\\browser.exe\" \"%1\"";
        ok_ = RegSetValueExW(key_.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(broken.c_str()),
                             static_cast<DWORD>((broken.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~BrokenBrowser() {
        if (ok_) {
            RegSetValueExW(key_.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_.c_str()),
                           static_cast<DWORD>((saved_.size() + 1) * sizeof(wchar_t)));
        }
    }
    bool ok() const { return ok_; }

private:
    UniqueRegKey key_;
    std::wstring saved_;
    bool ok_ = false;
};

TEST_F(Recorder, BrowserThatCannotBeStartedIsNotAnError) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    AppSettings settings;
    settings.video.record_system_audio = false;
    ASSERT_TRUE(save_settings(settings));  // clipboard and browser both on
    const std::string log_before = test::read_text_file(test::browser_log_path());
    BrokenBrowser broken;
    ASSERT_TRUE(broken.ok());
    Status status = record_for(500ms, service_config());
    EXPECT_TRUE(status) << status.error().to_string();
    // The link is on the clipboard all the same; no browser got it.
    EXPECT_FALSE(read_clipboard_text().empty());
    EXPECT_EQ(test::read_text_file(test::browser_log_path()), log_before);
}

TEST_F(Recorder, FfmpegFailureGivesItsErrorOutputAndLeavesNoFolder) {
    use_settings(60, false);
    std::wstring fail = beside_tests(L"ffmpeg_fail.exe");
    use_ffmpeg(fail);
    Status status = record_for(400ms, Config{"http://127.0.0.1:9", "key"});
    ASSERT_FALSE(status);
    // A single link in the chain means that the ffmpeg error arrives without added context, so
    // message() is the whole text.
    ASSERT_EQ(status.error().chain().size(), 1u);
    const std::string& message = status.error().message();
    // The comparison is exact, so this must match the folder the recorder passes to ffmpeg,
    // character for character.
    const std::string folder = narrow(recording_folder()) + "\\";
    // The stand-in prints its arguments: the list without audio at 60 fps.
    EXPECT_EQ(message, "ffmpeg failed with error:\n-y\n-framerate\n60\n-start_number\n1\n-i\n" + folder +
                           "frame_%04d.png\n-c:v\nlibx264\n-pix_fmt\nyuv420p\n" + folder + "output.mp4\n");
    EXPECT_FALSE(path_exists(recording_folder()));
}

// 100 MB of error output: the error holds only its last lines, and the
// folder goes as after any ffmpeg failure.
TEST_F(Recorder, FfmpegFloodingItsErrorOutputShowsItsLastLinesAndLeavesNoFolder) {
    use_settings(30, false);
    use_ffmpeg(beside_tests(L"ffmpeg_fail.exe"));
    SetEnvironmentVariableW(L"ORV_TEST_FLOOD_BYTES", L"100000000");
    Status status = record_for(400ms, Config{"http://127.0.0.1:9", "key"});
    SetEnvironmentVariableW(L"ORV_TEST_FLOOD_BYTES", nullptr);
    ASSERT_FALSE(status);
    const std::string& message = status.error().message();
    const std::string head = "ffmpeg failed with error:\n" + std::string(EARLIER_OUTPUT_CUT_MARK);
    ASSERT_EQ(message.compare(0, head.size(), head), 0) << message.substr(0, 200);
    EXPECT_LE(message.size() - head.size(), FFMPEG_ERROR_SHOWN_CHARS);
    EXPECT_NE(message.find(narrow(recording_folder()) + "\\output.mp4\n"), std::string::npos);
    EXPECT_FALSE(path_exists(recording_folder()));
}

TEST_F(Recorder, UploadFailureLeavesNoFolder) {
    use_settings(30, false);
    // Enter ends a recording as Escape does.
    Status status = record_for(300ms, Config{"http://127.0.0.1:9", "key"}, nullptr, VK_RETURN);
    ASSERT_FALSE(status);

    EXPECT_FALSE(path_exists(recording_folder()));
    // SetUp emptied the clipboard, so any text here would be a link published despite the failed
    // upload.
    EXPECT_EQ(read_clipboard_text(), "");
}

std::wstring in_recording_folder(const wchar_t* name) {
    return recording_folder() + L"\\" + name;
}

// What an earlier process with this id left in the folder (it ended in the
// middle of a recording): 300 green frames of this recording's size and an
// output.mp4. None of it takes part: with ffmpeg the film holds this
// recording's frames only (300 frames would last 10 s), and with an ffmpeg
// that writes no output.mp4 the old one is not uploaded.
TEST_F(Recorder, LeftoversOfAnEarlierProcessTakeNoPart) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    std::string old_frame;
    const auto leave_leftovers = [&] {
        ASSERT_TRUE(create_directories(recording_folder()));
        std::vector<uint8_t> green(size_t{800} * 400 * 4);
        for (size_t i = 0; i < green.size(); i += 4) {
            green[i + 1] = 255;
            green[i + 3] = 255;
        }
        FramePngEncoder encoder;
        auto png = encoder.encode(800, 400, green);
        ASSERT_TRUE(png);
        old_frame.assign(png->begin(), png->end());
        for (uint64_t i = 0; i < 300; ++i)
            ASSERT_TRUE(write_whole_file(recording_folder() + L"\\" + frame_file_name(i), *png));
        ASSERT_TRUE(write_file_atomically(in_recording_folder(L"output.mp4"), "an old recording"));
    };
    use_settings(30, false);

    ASSERT_NO_FATAL_FAILURE(leave_leftovers());
    use_ffmpeg(beside_tests(L"ffmpeg.exe"));
    std::chrono::milliseconds recorded;
    Status status = record_for(1500ms, service_config(), &recorded);
    ASSERT_TRUE(status) << status.error().to_string();
    auto probe = probe_upload();
    EXPECT_EQ(probe["width"], "800");
    const double duration = std::stod(probe.count("duration") ? probe["duration"] : "0");
    EXPECT_LT(duration, recorded.count() / 1000.0 * 1.2) << "frames of the earlier process were taken in";
    EXPECT_FALSE(path_exists(recording_folder()));

    clear_clipboard();
    ASSERT_NO_FATAL_FAILURE(leave_leftovers());
    // Exits 0 without writing anything.
    use_ffmpeg(beside_tests(L"ffmpeg_fail.exe"));
    SetEnvironmentVariableW(L"ORV_TEST_EXIT_CODE", L"0");
    // Stopped once this recording has a frame of its own: without one
    // nothing would be made.
    status = record_for(0ms, service_config(), nullptr, VK_ESCAPE, [&] {
        EXPECT_TRUE(test::wait_until(
            [&] {
                const auto first = read_file(in_recording_folder(L"frame_0001.png"));
                return first && !first->empty() && *first != old_frame;
            },
            20s));
    });
    ASSERT_FALSE(status) << "the earlier process's output.mp4 was uploaded";
    EXPECT_EQ(status.error().chain().front(), "Failed to read output mp4");
    EXPECT_GE(status.error().chain().size(), 2u);
    EXPECT_FALSE(path_exists(recording_folder()));
    EXPECT_EQ(read_clipboard_text(), "");
}

// Closing the bar (WM_CLOSE, as Alt+F4 on it sends) ends the recording, which
// is uploaded; without that the recording would run on, invisible, for 60 s.
TEST_F(Recorder, ClosingTheBarStopsTheRecordingAndItIsUploaded) {
    if (!test::upload_service()) GTEST_SKIP() << "the upload service is not running";
    use_settings(30, false);
    for (const bool alt_f4 : {false, true}) {
        SCOPED_TRACE(alt_f4 ? "Alt+F4" : "WM_CLOSE");
        clear_clipboard();
        test::ColourWindow colours(REGION, RED, BLUE);
        std::optional<Status> result;
        std::atomic<bool> done{false};
        std::thread recorder([&] {
            result = record_video(REGION.left, REGION.top, REGION.right - REGION.left,
                                  REGION.bottom - REGION.top, service_config());
            done.store(true);
        });
        ASSERT_TRUE(test::wait_until([] { return control_bar_window() != nullptr; }, 20s));
        const HWND bar = control_bar_window();
        // A frame or more, so there is something to upload.
        EXPECT_TRUE(
            test::wait_until([] { return path_exists(in_recording_folder(L"frame_0002.png")); }, 20s));
        if (alt_f4) {
            // Keys reach the window under the pointer: a click on the status
            // panel gives the bar the focus and changes nothing.
            RECT r{};
            GetWindowRect(bar, &r);
            test::click_at(r.left + 300, r.top + 20);
            test::wait_until([&] { return GetForegroundWindow() == bar; }, 3s);
            test::key_down(VK_MENU);
            test::key_press(VK_F4);
            test::key_up(VK_MENU);
        } else {
            PostMessageW(bar, WM_CLOSE, 0, 0);
        }
        const bool ended = test::wait_until([&] { return done.load(); }, 30s);
        if (!ended) test::key_down(VK_ESCAPE);
        recorder.join();
        test::key_up(VK_ESCAPE);
        EXPECT_TRUE(ended) << "the recording ran on after its bar was closed";
        ASSERT_TRUE(*result) << result->error().to_string();
        EXPECT_FALSE(IsWindow(bar));
        auto bytes = uploaded_bytes();
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(test::read_gif(*bytes));
    }
}

// An exception that escapes the recording (here reading an output.mp4 of a
// terabyte runs out of memory) still leaves no folder and no bar behind.
TEST_F(Recorder, AnEscapingExceptionLeavesNoFolderAndNoBar) {
    use_settings(30, false);
    use_ffmpeg(beside_tests(L"ffmpeg_fail.exe"));
    SetEnvironmentVariableW(L"ORV_TEST_EXIT_CODE", L"0");
    test::ColourWindow colours(REGION, RED, BLUE);
    bool out_of_memory = false;
    std::thread recorder([&] {
        try {
            (void)record_video(REGION.left, REGION.top, 400, 300, Config{"http://127.0.0.1:9", "key"});
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    });
    // Once the first frame is there, the folder is this recording's own.
    const bool first_frame =
        test::wait_until([] { return path_exists(in_recording_folder(L"frame_0001.png")); }, 20s);
    if (first_frame) make_sparse_terabyte(in_recording_folder(L"output.mp4"));
    test::key_down(VK_ESCAPE);
    recorder.join();
    test::key_up(VK_ESCAPE);
    ASSERT_TRUE(first_frame);
    EXPECT_TRUE(out_of_memory);
    EXPECT_FALSE(path_exists(recording_folder()));
    EXPECT_TRUE(test::wait_until([] { return control_bar_window() == nullptr; }));
}

// The recorder's own texts for a frame file that cannot be written (the
// temporary folder is a file, so no recording folder can be made) and for a
// frame the GIF route cannot read back (another program holds its file).
TEST_F(Recorder, FrameFilesThatFailGiveTheRecordersOwnErrors) {
    use_settings(30, false);
    {
        test::TempDir dir;
        const std::wstring not_a_folder = dir.file(L"plain.txt");
        ASSERT_TRUE(write_file_atomically(not_a_folder, "x"));
        wchar_t tmp[MAX_PATH] = {}, temp[MAX_PATH] = {};
        GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
        GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
        SetEnvironmentVariableW(L"TMP", not_a_folder.c_str());
        SetEnvironmentVariableW(L"TEMP", not_a_folder.c_str());
        use_ffmpeg(beside_tests(L"ffmpeg_fail.exe"));
        // No frame file shows the loop's first turn here: once the bar is
        // there the loop follows at once, and a while more gives frames.
        Status status = record_for(600ms, Config{"http://127.0.0.1:9", "key"}, nullptr, VK_ESCAPE, [] {
            EXPECT_TRUE(test::wait_until([] { return control_bar_window() != nullptr; }, 20s));
        });
        SetEnvironmentVariableW(L"TMP", tmp);
        SetEnvironmentVariableW(L"TEMP", temp);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain().front(), "Failed to save frame image");
        EXPECT_GE(status.error().chain().size(), 2u);
    }
    {
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", nullptr);  // no ffmpeg: the GIF route
        UniqueFile held;
        Status status = record_for(0ms, Config{"http://127.0.0.1:9", "key"}, nullptr, VK_ESCAPE, [&] {
            // Held without sharing once its writer has let it go.
            ASSERT_TRUE(test::wait_until(
                [&] {
                    held.reset(CreateFileW(in_recording_folder(L"frame_0002.png").c_str(), GENERIC_READ, 0,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                    return static_cast<bool>(held);
                },
                20s));
        });
        held.reset();
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain().front(), "Failed to encode GIF frame");
        EXPECT_GE(status.error().chain().size(), 2u);
        remove_directory_tree(recording_folder());
    }
}

TEST_F(Recorder, StopBeforeTheFirstFrameUploadsNothing) {
    use_settings(30, true);
    test::ColourWindow colours(REGION, RED, BLUE);
    // Escape is already down when the loop's first turn looks.
    test::key_down(VK_ESCAPE);
    // Called directly, since record_for presses its key after the recording has started. The call
    // blocks this thread until the key already held ends it. Stopping without a frame counts as
    // success, and the unreachable endpoint would turn an attempted upload into an error.
    Status status = record_video(REGION.left, REGION.top, 400, 300, Config{"http://127.0.0.1:9", "key"});
    test::key_up(VK_ESCAPE);
    EXPECT_TRUE(status) << status.error().to_string();
    EXPECT_FALSE(path_exists(recording_folder()));
    EXPECT_TRUE(STOP_RECORDING.load());
    EXPECT_EQ(read_clipboard_text(), "");
    // The bar closes by itself.
    EXPECT_TRUE(test::wait_until([] { return control_bar_window() == nullptr; }));
}

}  // namespace
}  // namespace orv
