// Recordings as a user makes them: chosen from the main program's tray menu,
// or by starting the video program, from the drag to the uploaded MP4 whose
// link lands on the clipboard and in the browser.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <memory>
#include <sstream>

#include "base/file_io.h"
#include "base/system_text.h"
#include "support/app_data.h"
#include "support/daemon_e2e.h"
#include "support/daemon_fixture.h"
#include "support/microphone_feed.h"
#include "support/recorder_support.h"
#include "support/system_stand_in.h"
#include "support/test_env.h"
#include "support/upload_service.h"
#include "video_recorder/ffmpeg_command.h"

namespace orv::test {
namespace {

constexpr UINT WM_TRAY_CALLBACK = 0x465;

class EndToEndVideo : public DaemonFixture {
protected:
    // A daemon that records without the system track and finds ffmpeg
    // through where.exe: the stand-in in the system folder answers with the
    // test's ffmpeg, which runs Debian's. The daemon takes the variable from
    // this process's environment.
    void start_recording_daemon(const std::string& endpoint, const std::string& key) {
        ASSERT_TRUE(where_.placed());
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", (bin_folder() + L"ffmpeg.exe\r\n").c_str());
        start_daemon("{\n  \"video\": {\n    \"record_system_audio\": false\n  }\n}",
                     "api_endpoint = \"" + endpoint + "\"\napi_key = \"" + key + "\"\n");
    }

    // The search's own stand-in: it finds nothing unless told what to print.
    SystemProgramStandIn where_{L"where.exe", L"where.exe"};

    // How long a recording runs once its bar shows: with a microphone feed,
    // until the video program's capture of it has had sound enough for a
    // track; else a moment.
    static void let_it_record(const MicrophoneFeed* mic) {
        if (!mic) {
            Sleep(1000);
            return;
        }
        ASSERT_TRUE(mic->started()) << "no listener on the sound sink's monitor";
        // The program's product name; no other program records here.
        ASSERT_TRUE(mic->wait_for_capture("Orvindale", std::chrono::milliseconds(300)))
            << "the video program's microphone capture got no sound";
    }

    // Drags the region once the overlay shows, records (see let_it_record)
    // once the control bar shows, then ends the recording with Escape held
    // down.
    void record_a_moment(const MicrophoneFeed* mic = nullptr) {
        ASSERT_NE(wait_for_overlay(), nullptr);
        drag(450, 350, 750, 450);
        ASSERT_NE(wait_for_visible_window(L"OrvindaleControlBar", nullptr, std::chrono::seconds(10)),
                  nullptr);
        ASSERT_NO_FATAL_FAILURE(let_it_record(mic));
        key_down(VK_ESCAPE);
        Sleep(300);
        key_up(VK_ESCAPE);
    }
};

TEST_F(EndToEndVideo, RecordVideoFromTheTrayMenuUploadsAnMp4) {
    const auto service = upload_service();
    ASSERT_TRUE(service) << "the development upload service is not running";
    ColourBlocksWindow blocks(400, 300, 400, 200);
    ASSERT_TRUE(blocks.ok());
    clear_clipboard();
    start_recording_daemon(service->endpoint, service->key);

    PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_RBUTTONUP);
    ASSERT_NE(wait_for_visible_window(L"#32768"), nullptr);
    key_press(VK_DOWN);
    key_press(VK_DOWN);
    key_press(VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(record_a_moment());

    const std::string link = wait_for_clipboard_text(service->endpoint, std::chrono::seconds(60));
    ASSERT_FALSE(link.empty()) << "no link on the clipboard";
    ASSERT_GT(link.size(), 4u);
    EXPECT_EQ(link.substr(link.size() - 4), ".mp4");
    const auto reply = http_get(link);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200u);
    ASSERT_GT(reply->body.size(), 12u);
    EXPECT_EQ(reply->body.substr(4, 4), "ftyp");
}

// A recording whose upload is refused ends in the error box with the
// recording's own prefix, and no link is handed out.
TEST_F(EndToEndVideo, RefusedUploadOfARecordingShowsTheVideoError) {
    const auto service = upload_service();
    ASSERT_TRUE(service) << "the development upload service is not running";
    ColourBlocksWindow blocks(400, 300, 400, 200);
    ASSERT_TRUE(blocks.ok());
    clear_clipboard();
    start_recording_daemon(service->endpoint, "wrong-key");

    ASSERT_TRUE(send_when_listening(std::string(1, '\x02')));
    ASSERT_NO_FATAL_FAILURE(record_a_moment());

    const HWND box = wait_for_message_box(L"Orvindale Error", std::chrono::seconds(60));
    ASSERT_NE(box, nullptr);
    const std::wstring text = message_box_text(box);
    EXPECT_EQ(text.rfind(L"Video recording failed: ", 0), 0u) << narrow(text);
    EXPECT_EQ(read_clipboard_text(), "");
    EXPECT_TRUE(press_message_box_button(box, IDOK));
}

// --- the video program ---

constexpr wchar_t VIDEO_ERROR_TITLE[] = L"Orvindale Video Error";
constexpr wchar_t VIDEO_SETUP_TITLE[] = L"Orvindale Video - Setup Required";
constexpr wchar_t SETUP_TEXT[] =
    L"Orvindale is not configured yet.\n\nPlease open Orvindale Settings (orvindale-settings.exe) "
    L"and paste your API key from your profile page to get started.";
// Both audio settings on: under Wine the system track fails and is left
// out, so the microphone's is the one audio stream.
constexpr char BOTH_TRACKS[] =
    "{\n  \"video\": {\n    \"record_system_audio\": true,\n    \"record_mic_audio\": true\n  }\n}";

// What ffprobe says of a recording.
struct Probe {
    int width = 0, height = 0;
    std::string rate;
    int audio_streams = 0;
};

std::optional<Probe> probe_mp4(const std::string& bytes) {
    TempDir dir;
    if (!write_file_atomically(dir.file(L"got.mp4"), bytes)) return std::nullopt;
    const auto out = run_unix_script(
        "ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate "
        "-of default=noprint_wrappers=1 '" +
        unix_path_of(dir.file(L"got.mp4")) + "'");
    if (!out) return std::nullopt;
    Probe probe;
    std::istringstream lines(*out);
    std::string line, kind;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_type") {
            kind = value;
            if (kind == "audio") ++probe.audio_streams;
        } else if (kind == "video" && key == "width") {
            probe.width = std::atoi(value.c_str());
        } else if (kind == "video" && key == "height") {
            probe.height = std::atoi(value.c_str());
        } else if (kind == "video" && key == "r_frame_rate") {
            probe.rate = value;
        }
    }
    return probe;
}

// The process of that file name that `parent` started, if one runs.
std::optional<DWORD> child_process(DWORD parent, const wchar_t* exe_name) {
    UniqueHandleNull snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, exe_name) == 0)
            return entry.th32ProcessID;
    }
    return std::nullopt;
}

class EndToEndVideoProgram : public EndToEndVideo {
protected:
    void SetUp() override {
        EndToEndVideo::SetUp();
        auto service = upload_service();
        ASSERT_TRUE(service) << "the development upload service is not running";
        service_ = *service;
        ASSERT_FALSE(path_exists(FFMPEG_FALLBACK_PATH)) << "C:\\Util\\ffmpeg.exe is left from a test";
        blocks_ = std::make_unique<ColourBlocksWindow>(400, 300, 400, 200);
        ASSERT_TRUE(blocks_->ok());
        clear_clipboard();
        browser_log_before_ = read_text_file(browser_log_path());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", nullptr);
        key_up(VK_ESCAPE);
        key_up(VK_RETURN);
        if (video_) {
            const DWORD id = video_->process_id();
            video_.reset();
            remove_directory_tree(recording_folder(id));
        }
        DeleteFileW(FFMPEG_FALLBACK_PATH);
        RemoveDirectoryW(L"C:\\Util");
        EndToEndVideo::TearDown();
    }

    // The video program alone in a folder of its own, with its data folder
    // holding a configuration for the service (or none) and the settings.
    ProgramUnderTest& video_program(const std::optional<std::string>& key, const std::string& settings_json) {
        video_ = std::make_unique<ProgramUnderTest>(L"orvindale-video.exe");
        if (key) {
            video_->write_data_file(
                L"config.toml", "api_endpoint = \"" + service_.endpoint + "\"\napi_key = \"" + *key + "\"\n");
        }
        if (!settings_json.empty()) video_->write_data_file(L"settings.json", settings_json);
        EXPECT_TRUE(where_.placed());
        return *video_;
    }

    // The recording folder the video program's process used.
    static std::wstring recording_folder(DWORD process_id) {
        return temp_folder().value() + L"orvindale_" + std::to_wstring(process_id);
    }

    // Waits for the video program's own overlay.
    HWND wait_for_program_overlay() {
        const HWND overlay = wait_for_overlay();
        if (!overlay) return nullptr;
        DWORD owner = 0;
        GetWindowThreadProcessId(overlay, &owner);
        EXPECT_EQ(owner, video_->process_id()) << "the overlay is not the video program's";
        return overlay;
    }

    // Drags the region on the video program's own overlay and waits for the
    // recording's bar; null when either does not come.
    HWND drag_and_wait_for_the_bar() {
        const HWND overlay = wait_for_program_overlay();
        EXPECT_NE(overlay, nullptr) << "the video program's overlay did not show";
        if (!overlay) return nullptr;
        drag(450, 350, 750, 450);
        return wait_for_visible_window(L"OrvindaleControlBar", nullptr, std::chrono::seconds(10));
    }

    // Drags the region, records (see let_it_record) once the bar shows, and
    // stops the recording with the bar's Stop button.
    void record_and_stop_with_the_bar(const MicrophoneFeed* mic = nullptr) {
        const HWND bar = drag_and_wait_for_the_bar();
        ASSERT_NE(bar, nullptr);
        ASSERT_NO_FATAL_FAILURE(let_it_record(mic));
        RECT r{};
        GetWindowRect(bar, &r);
        mouse_move(r.left + 200, r.top + 20);
        Sleep(100);
        mouse_down();
        mouse_up();
        EXPECT_TRUE(wait_for_window_gone(bar, std::chrono::seconds(5)));
    }

    // The link on the clipboard and in the browser log; gives the upload.
    std::optional<std::string> shared_upload(const std::string& extension) {
        const std::string link = wait_for_clipboard_text(service_.endpoint, std::chrono::seconds(60));
        EXPECT_FALSE(link.empty()) << "no link on the clipboard";
        if (link.empty()) return std::nullopt;
        EXPECT_TRUE(link.size() > 4 && link.substr(link.size() - 4) == extension) << link;
        EXPECT_TRUE(wait_until([&] {
            return read_text_file(browser_log_path()).substr(browser_log_before_.size()) == link + "\n";
        })) << "the browser step did not get the link";
        const auto reply = http_get(link);
        if (!reply || reply->status != 200) {
            ADD_FAILURE() << "the upload is not on the service";
            return std::nullopt;
        }
        return reply->body;
    }

    // The program has ended with exit code 0 and left no recording folder.
    void expect_clean_end() {
        EXPECT_EQ(video_->wait_exit(0, std::chrono::seconds(60)), 0u);
        EXPECT_FALSE(path_exists(recording_folder(video_->process_id())));
    }

    UploadServiceInfo service_;
    std::unique_ptr<ColourBlocksWindow> blocks_;
    std::unique_ptr<ProgramUnderTest> video_;
    std::string browser_log_before_;
};

TEST_F(EndToEndVideoProgram, HandsTheRecordingToARunningDaemonAndShowsNothing) {
    start_recording_daemon(service_.endpoint, service_.key);
    ProgramUnderTest& video = video_program(service_.key, "");
    video.start({});
    EXPECT_EQ(video.wait_exit(0, std::chrono::seconds(30)), 0u);
    // The overlay and the bar are the daemon's.
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(overlay, &owner);
    EXPECT_EQ(owner, program().process_id());
    ASSERT_NO_FATAL_FAILURE(record_a_moment());
    const std::string link = wait_for_clipboard_text(service_.endpoint, std::chrono::seconds(60));
    EXPECT_TRUE(link.size() > 4 && link.substr(link.size() - 4) == ".mp4") << link;
    EXPECT_EQ(FindWindowW(L"#32770", VIDEO_ERROR_TITLE), nullptr);
}

TEST_F(EndToEndVideoProgram, WithoutConfigurationShowsTheSetupBoxAndStartsNothing) {
    ProgramUnderTest& video = video_program(std::nullopt, "");
    video.copy_beside(L"orvindale.exe", L"orvindale.exe");
    video.start({});
    const HWND box = wait_for_message_box(VIDEO_SETUP_TITLE, std::chrono::seconds(30));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_box_text(box), SETUP_TEXT);
    EXPECT_TRUE(message_box_has_button(box, IDOK));
    EXPECT_FALSE(message_box_has_button(box, IDCANCEL));
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_EQ(FindWindowW(L"OrvindaleOverlayClass", nullptr), nullptr);
    EXPECT_FALSE(child_process(video.process_id(), L"orvindale.exe"));
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(video.wait_exit(), 0u);
    EXPECT_EQ(FindWindowW(L"OrvindaleDaemonClass", nullptr), nullptr);
    EXPECT_EQ(FindWindowW(L"OrvindaleOverlayClass", nullptr), nullptr);
    // The default configuration, with an empty key, was written on the way.
    const auto config = read_raw_file(video.data_file(L"config.toml"));
    ASSERT_TRUE(config);
    EXPECT_NE(config->find("api_key = \"\""), std::string::npos) << *config;
}

// The daemon beside the program is started before the overlay opens and
// keeps running after Escape on the overlay has ended the program quietly.
TEST_F(EndToEndVideoProgram, StartsTheDaemonBesideItselfWhichOutlivesIt) {
    ProgramUnderTest& video = video_program(service_.key, "");
    video.copy_beside(L"orvindale.exe", L"orvindale.exe");
    video.start({});
    ASSERT_NE(wait_for_program_overlay(), nullptr);
    const auto daemon = child_process(video.process_id(), L"orvindale.exe");
    ASSERT_TRUE(daemon) << "no daemon was started before the overlay";
    key_press(VK_ESCAPE);
    EXPECT_EQ(video.wait_exit(0, std::chrono::seconds(30)), 0u);
    EXPECT_EQ(FindWindowW(L"#32770", nullptr), nullptr) << "a message was shown";
    EXPECT_NE(wait_for_process_window(*daemon, L"OrvindaleDaemonClass", L"Orvindale Daemon",
                                      std::chrono::seconds(30)),
              nullptr);
    UniqueHandleNull process(OpenProcess(SYNCHRONIZE, FALSE, *daemon));
    ASSERT_TRUE(process);
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// "ffmpeg.exe" beside the program wins over the one where.exe names and over
// the fallback (both fail here); without orvindale.exe no daemon starts and
// the recording is made all the same.
TEST_F(EndToEndVideoProgram, RecordsAnMp4WithTheMicrophoneThroughTheFfmpegBesideIt) {
    ProgramUnderTest& video = video_program(service_.key, BOTH_TRACKS);
    video.copy_beside(L"ffmpeg.exe", L"ffmpeg.exe");
    SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", (bin_folder() + L"ffmpeg_fail.exe\r\n").c_str());
    ASSERT_TRUE(create_directories(L"C:\\Util"));
    ASSERT_TRUE(CopyFileW((bin_folder() + L"ffmpeg_fail.exe").c_str(), FFMPEG_FALLBACK_PATH, FALSE));
    const MicrophoneFeed mic;
    video.start({});
    ASSERT_NO_FATAL_FAILURE(record_and_stop_with_the_bar(&mic));
    EXPECT_EQ(FindWindowW(L"OrvindaleDaemonClass", nullptr), nullptr);
    const auto mp4 = shared_upload(".mp4");
    ASSERT_TRUE(mp4);
    const auto probe = probe_mp4(*mp4);
    ASSERT_TRUE(probe);
    // The drag's 300 by 100, kept whole (even sides, within 800 by 800).
    EXPECT_NEAR(probe->width, 300, 2);
    EXPECT_NEAR(probe->height, 100, 2);
    EXPECT_EQ(probe->width % 2, 0);
    EXPECT_EQ(probe->rate, "30/1");
    EXPECT_EQ(probe->audio_streams, 1);
    expect_clean_end();
    EXPECT_EQ(FindWindowW(L"#32770", VIDEO_ERROR_TITLE), nullptr);
}

TEST_F(EndToEndVideoProgram, WithoutAnyFfmpegUploadsAGifWithoutSound) {
    ProgramUnderTest& video = video_program(service_.key, BOTH_TRACKS);
    video.start({});
    ASSERT_NO_FATAL_FAILURE(record_and_stop_with_the_bar());
    const auto bytes = shared_upload(".gif");
    ASSERT_TRUE(bytes);
    const auto gif = read_gif(*bytes);
    ASSERT_TRUE(gif);
    EXPECT_TRUE(gif->loops_forever);
    EXPECT_FALSE(gif->delays.empty());
    expect_clean_end();
}

// Only where.exe's first line is tried: it names a missing file, so the
// fallback runs (an ffmpeg that fails), not the good one on the next line.
// Its failure reaches the error box with its error output; no folder stays.
TEST_F(EndToEndVideoProgram, FfmpegFailureFromTheFallbackShowsItsErrorOutput) {
    ProgramUnderTest& video = video_program(service_.key, "");
    SetEnvironmentVariableW(
        L"ORV_TEST_WHERE_OUTPUT",
        (video.app_folder() + L"\\gone.exe\r\n" + bin_folder() + L"ffmpeg.exe\r\n").c_str());
    ASSERT_TRUE(create_directories(L"C:\\Util"));
    ASSERT_TRUE(CopyFileW((bin_folder() + L"ffmpeg_fail.exe").c_str(), FFMPEG_FALLBACK_PATH, FALSE));
    video.start({});
    ASSERT_NO_FATAL_FAILURE(record_a_moment());
    const HWND box = wait_for_message_box(VIDEO_ERROR_TITLE, std::chrono::seconds(60));
    ASSERT_NE(box, nullptr);
    const std::string text = narrow(message_box_text(box));
    const std::string folder = narrow(recording_folder(video.process_id())) + "\\";
    // The stand-in prints its arguments: the list without audio at 30 fps.
    EXPECT_EQ(text, "Error: ffmpeg failed with error:\n-y\n-framerate\n30\n-start_number\n1\n-i\n" + folder +
                        "frame_%04d.png\n-c:v\nlibx264\n-pix_fmt\nyuv420p\n" + folder + "output.mp4\n");
    EXPECT_FALSE(path_exists(recording_folder(video.process_id())));
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    expect_clean_end();
    EXPECT_EQ(read_clipboard_text(), "");
}

// "false" and "0", with blanks or line ends, turn the sound off although both
// audio settings are on; "False" is not the word and means on.
TEST_F(EndToEndVideoProgram, SoundSwitchFileInTheDataFolderDecidesTheAudio) {
    struct Case {
        const char* text;
        int audio_streams;
    };
    // Each recording lasts until the capture has had sound, so a track left
    // out is the switch's doing.
    const MicrophoneFeed mic;
    for (const Case c :
         {Case{"false", 0}, Case{"0", 0}, Case{" false\r\n", 0}, Case{"\t0\n", 0}, Case{"False", 1}}) {
        SCOPED_TRACE(c.text);
        clear_clipboard();
        browser_log_before_ = read_text_file(browser_log_path());
        ProgramUnderTest& video = video_program(service_.key, BOTH_TRACKS);
        video.copy_beside(L"ffmpeg.exe", L"ffmpeg.exe");
        video.write_data_file(L".orvindale_video_settings", c.text);
        video.start({});
        ASSERT_NO_FATAL_FAILURE(record_a_moment(&mic));
        const auto mp4 = shared_upload(".mp4");
        ASSERT_TRUE(mp4);
        const auto probe = probe_mp4(*mp4);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->audio_streams, c.audio_streams);
        expect_clean_end();
    }
}

TEST_F(EndToEndVideoProgram, RefusedUploadShowsTheUploadsErrorChain) {
    ProgramUnderTest& video = video_program("wrong-key", "");
    video.start({});
    ASSERT_NO_FATAL_FAILURE(record_a_moment());
    const HWND box = wait_for_message_box(VIDEO_ERROR_TITLE, std::chrono::seconds(60));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrow(message_box_text(box)), "Error: Invalid API key");
    EXPECT_FALSE(path_exists(recording_folder(video.process_id())));
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    expect_clean_end();
    EXPECT_EQ(read_clipboard_text(), "");
}

// Closing the bar (WM_CLOSE, as Alt+F4 on it sends) is Stop: the recording
// ends at once and is uploaded, rather than running on for 60 s unseen.
TEST_F(EndToEndVideoProgram, ClosingTheBarEndsTheRecordingWhichIsUploaded) {
    ProgramUnderTest& video = video_program(service_.key, "");
    video.start({});
    const HWND bar = drag_and_wait_for_the_bar();
    ASSERT_NE(bar, nullptr);
    Sleep(1000);
    PostMessageW(bar, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wait_for_window_gone(bar, std::chrono::seconds(5)));
    EXPECT_FALSE(wait_for_clipboard_text(service_.endpoint, std::chrono::seconds(25)).empty())
        << "the recording ran on after its bar was closed";
    const auto bytes = shared_upload(".gif");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(read_gif(*bytes));
    expect_clean_end();
}

// The Sound button turns the sound off during the recording: the MP4 has no
// audio stream although both audio settings are on and the microphone had
// sound, and the data folder's switch file holds "false".
TEST_F(EndToEndVideoProgram, SoundButtonDuringTheRecordingGivesAnMp4WithoutAudio) {
    ProgramUnderTest& video = video_program(service_.key, BOTH_TRACKS);
    video.copy_beside(L"ffmpeg.exe", L"ffmpeg.exe");
    const MicrophoneFeed mic;
    video.start({});
    const HWND bar = drag_and_wait_for_the_bar();
    ASSERT_NE(bar, nullptr);
    RECT r{};
    GetWindowRect(bar, &r);
    mouse_move(r.left + 40, r.top + 20);
    Sleep(100);
    mouse_down();
    mouse_up();
    EXPECT_TRUE(wait_until([&] {
        return read_raw_file(video.data_file(L".orvindale_video_settings")).value_or("") == "false";
    })) << "the Sound click wrote no switch file";
    ASSERT_NO_FATAL_FAILURE(let_it_record(&mic));
    mouse_move(r.left + 200, r.top + 20);
    Sleep(100);
    mouse_down();
    mouse_up();
    const auto mp4 = shared_upload(".mp4");
    ASSERT_TRUE(mp4);
    const auto probe = probe_mp4(*mp4);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->audio_streams, 0);
    expect_clean_end();
}

// A config.toml that does not parse is not configured: the setup box, no
// daemon, no overlay, and the file is left as it was.
TEST_F(EndToEndVideoProgram, UnparsableConfigurationShowsTheSetupBoxAndStartsNothing) {
    ProgramUnderTest& video = video_program(std::nullopt, "");
    const std::string broken = "api_endpoint = \"" + service_.endpoint + "\"\napi_key = \n";
    video.write_data_file(L"config.toml", broken);
    video.copy_beside(L"orvindale.exe", L"orvindale.exe");
    video.start({});
    const HWND box = wait_for_message_box(VIDEO_SETUP_TITLE, std::chrono::seconds(30));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_box_text(box), SETUP_TEXT);
    EXPECT_EQ(FindWindowW(L"OrvindaleOverlayClass", nullptr), nullptr);
    EXPECT_FALSE(child_process(video.process_id(), L"orvindale.exe"));
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(video.wait_exit(), 0u);
    EXPECT_EQ(read_raw_file(video.data_file(L"config.toml")).value_or(""), broken);
}

// An "orvindale.exe" beside it that cannot be started: no daemon, and the
// recording is made all the same, without a message about the daemon.
TEST_F(EndToEndVideoProgram, DaemonThatCannotBeStartedLeavesTheRecordingToBeMade) {
    ProgramUnderTest& video = video_program(service_.key, "");
    ASSERT_TRUE(write_file_atomically(video.app_folder() + L"\\orvindale.exe", "not a program"));
    video.start({});
    ASSERT_NO_FATAL_FAILURE(record_and_stop_with_the_bar());
    EXPECT_EQ(FindWindowW(L"OrvindaleDaemonClass", nullptr), nullptr);
    const auto bytes = shared_upload(".gif");
    ASSERT_TRUE(bytes);
    expect_clean_end();
    EXPECT_EQ(FindWindowW(L"#32770", VIDEO_ERROR_TITLE), nullptr);
}

// What escapes the run (here reading a settings.json of a terabyte runs out
// of memory) is shown in the program's error box, and the exit code is 0.
TEST_F(EndToEndVideoProgram, AnEscapingFailureIsShownInTheErrorBox) {
    ProgramUnderTest& video = video_program(service_.key, "");
    make_sparse_terabyte(video.data_file(L"settings.json"));
    video.start({});
    const HWND box = wait_for_message_box(VIDEO_ERROR_TITLE, std::chrono::seconds(30));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrow(message_box_text(box)), "Error: out of memory");
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(video.wait_exit(0, std::chrono::seconds(30)), 0u);
    DeleteFileW(video.data_file(L"settings.json").c_str());
}

COLORREF screen_pixel_at(int32_t x, int32_t y) {
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return colour;
}

// P on the focused bar of the video program pauses its recording: the Pause
// button turns to Resume, and the paused stretch gives no frames.
TEST_F(EndToEndVideoProgram, POnTheFocusedBarPausesTheRecording) {
    ProgramUnderTest& video = video_program(service_.key, "");
    video.start({});
    const HWND bar = drag_and_wait_for_the_bar();
    ASSERT_NE(bar, nullptr);
    RECT r{};
    GetWindowRect(bar, &r);
    const auto started = std::chrono::steady_clock::now();
    // A click in the gap between Sound and Pause gives the bar the focus and
    // changes nothing; then the pointer leaves it.
    mouse_move(r.left + 86, r.top + 20);
    Sleep(50);
    mouse_down();
    mouse_up();
    mouse_move(5, 1075);
    Sleep(800);
    const auto resume_shown = [&](bool paused) {
        const COLORREF fill = paused ? RGB(0x70, 0x45, 0x0A) : RGB(0x0E, 0x22, 0x3D);
        return wait_until([&] { return screen_pixel_at(r.left + 90, r.top + 7) == fill; },
                          std::chrono::seconds(3));
    };
    key_press('P');
    ASSERT_TRUE(resume_shown(true)) << "P did not pause";
    const auto paused_at = std::chrono::steady_clock::now();
    Sleep(2000);
    key_press('P');
    ASSERT_TRUE(resume_shown(false)) << "P did not resume";
    const auto resumed_at = std::chrono::steady_clock::now();
    Sleep(800);
    key_press(VK_ESCAPE);
    const auto stopped = std::chrono::steady_clock::now();
    const auto bytes = shared_upload(".gif");
    ASSERT_TRUE(bytes);
    const auto gif = read_gif(*bytes);
    ASSERT_TRUE(gif);
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    const int64_t running = ms(paused_at - started) + ms(stopped - resumed_at) + 300;
    EXPECT_GE(gif->delays.size(), 2u);
    EXPECT_LE(static_cast<int64_t>(gif->delays.size()), running / 33 + 3)
        << "frames during the pause (running " << running << " ms of " << ms(stopped - started) << ")";
    expect_clean_end();
}

// Enter is already held when the first turn of the frame loop looks: it is
// pressed during the drag (where the overlay ignores it) and held on. It is
// pressed on the X side, so that Wine keeps it down when the bar's window
// takes the focus (Wine then reloads the key state from the X server).
TEST_F(EndToEndVideoProgram, StopBeforeTheFirstFrameEndsWithoutUploadOrMessage) {
    ProgramUnderTest& video = video_program(service_.key, "");
    video.start({});
    ASSERT_NE(wait_for_program_overlay(), nullptr);
    mouse_move(450, 350);
    Sleep(50);
    mouse_down();
    for (int i = 1; i <= 8; ++i) {
        mouse_move(450 + 300 * i / 8, 350 + 100 * i / 8);
        Sleep(20);
    }
    ASSERT_TRUE(run_unix_script("xdotool keydown Return"));
    Sleep(100);
    mouse_up();
    const auto code = video.wait_exit(0, std::chrono::seconds(30));
    run_unix_script("xdotool keyup Return");
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(FindWindowW(L"#32770", nullptr), nullptr) << "a message was shown";
    expect_clean_end();
    EXPECT_EQ(read_clipboard_text(), "");
    EXPECT_EQ(read_text_file(browser_log_path()), browser_log_before_);
}

}  // namespace
}  // namespace orv::test
