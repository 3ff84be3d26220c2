// The main program started without "--daemon": the one-shot client.
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/system_text.h"
#include "pipe.h"
#include "support/app_data.h"
#include "support/daemon_fixture.h"
#include "support/input.h"
#include "support/program.h"

namespace orv::test {
namespace {

constexpr wchar_t SETUP_TITLE[] = L"Orvindale - Setup Required";
constexpr wchar_t SETUP_TEXT[] =
    L"Orvindale is not configured yet.\n\nPlease open Orvindale Settings (orvindale-settings.exe) "
    L"and paste your API key from your profile page to get started.";

// No daemon of an earlier test may answer in place of the one a test expects.
void expect_no_daemon() {
    ASSERT_EQ(FindWindowW(L"OrvindaleDaemonClass", nullptr), nullptr) << "a daemon is still running";
}

TEST(DaemonClient, HandsScreenshotToRunningDaemonWithoutReadingConfig) {
    expect_no_daemon();
    ProgramUnderTest program(L"orvindale.exe");
    auto daemon = listen_as_daemon();
    ASSERT_TRUE(daemon.pipe);
    program.start({});
    EXPECT_EQ(daemon.receive(), std::string("\x01", 1));
    EXPECT_EQ(program.wait_exit(), 0u);
    // The client ended without loading the configuration, which would have
    // written the default file.
    EXPECT_FALSE(path_exists(program.data_file(L"config.toml")));
}

// Only the exact words, whole, start the daemon; everything else is a client,
// which here finds the test's pipe and hands it byte 1.
TEST(DaemonClient, ArgumentsThatAreNotTheDaemonWordsRunTheClient) {
    expect_no_daemon();
    const std::vector<std::vector<std::wstring>> client_args = {
        {}, {L"--DAEMON"}, {L"--daemon=1"}, {L"/daemon"}, {L"-D"}, {L"x", L"--Daemon"}};
    for (const auto& args : client_args) {
        ProgramUnderTest program(L"orvindale.exe");
        auto daemon = listen_as_daemon();
        ASSERT_TRUE(daemon.pipe);
        program.start(args);
        EXPECT_EQ(daemon.receive(), std::string("\x01", 1)) << narrow(args.empty() ? L"" : args.back());
        EXPECT_EQ(program.wait_exit(), 0u);
    }
}

TEST(DaemonClient, DaemonWordsInAnyPositionStartTheDaemon) {
    expect_no_daemon();
    const std::vector<std::vector<std::wstring>> daemon_args = {
        {L"--daemon"}, {L"x", L"-d"}, {L"--daemon", L"-d"}};
    for (const auto& args : daemon_args) {
        ProgramUnderTest program(L"orvindale.exe");
        program.start(args);
        const HWND window =
            wait_for_process_window(program.process_id(), L"OrvindaleDaemonClass", L"Orvindale Daemon");
        EXPECT_NE(window, nullptr) << narrow(args.back());
        if (window) EXPECT_FALSE(IsWindowVisible(window));
        program.kill();
    }
}

struct SetupCase {
    const char* name;
    std::optional<std::string> config_toml;  // nothing: no file at all
};

// Without a usable key the client shows the setup message, starts no daemon
// and takes no screenshot.
TEST(DaemonClient, ShowsSetupMessageAndStartsNothingWithoutAKey) {
    expect_no_daemon();
    const SetupCase cases[] = {
        {"no config.toml", std::nullopt},
        {"empty key", "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"\"\n"},
        {"placeholder in blanks",
         "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"  your-api-key-here\\t\"\n"},
        {"unreadable file", "api_key = 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramUnderTest program(L"orvindale.exe");
        if (c.config_toml) program.write_data_file(L"config.toml", *c.config_toml);
        program.start({});
        const HWND box = wait_for_message_box(SETUP_TITLE);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(message_box_text(box), SETUP_TEXT);
        EXPECT_EQ(wcslen(SETUP_TEXT), 151u);
        EXPECT_TRUE(message_box_has_button(box, IDOK));
        EXPECT_FALSE(message_box_has_button(box, IDCANCEL));
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
        // No daemon came up while the message was shown.
        EXPECT_EQ(FindWindowW(L"OrvindaleDaemonClass", nullptr), nullptr);
        EXPECT_TRUE(press_message_box_button(box, IDOK));
        EXPECT_EQ(program.wait_exit(), 0u);
        EXPECT_EQ(FindWindowW(L"OrvindaleDaemonClass", nullptr), nullptr);
        EXPECT_EQ(FindWindowW(L"OrvindaleOverlayClass", nullptr), nullptr);
        if (!c.config_toml) {
            // The default configuration was written on the way.
            EXPECT_TRUE(path_exists(program.data_file(L"config.toml")));
        }
    }
}

// With no daemon, the client starts one in a process of its own and takes
// its screenshot itself.
TEST(DaemonClient, StartsADaemonOfItsOwnWhenNoneRuns) {
    expect_no_daemon();
    ProgramUnderTest program(L"orvindale.exe");
    program.write_data_file(L"config.toml",
                            "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"test-key\"\n");
    program.start({});
    const HWND daemon =
        wait_for_process_window(0, L"OrvindaleDaemonClass", nullptr, std::chrono::seconds(30));
    ASSERT_NE(daemon, nullptr);
    DWORD daemon_process = 0;
    GetWindowThreadProcessId(daemon, &daemon_process);
    EXPECT_NE(daemon_process, program.process_id());
    EXPECT_NE(wait_for_process_window(program.process_id(), L"OrvindaleOverlayClass"), nullptr);
    // The daemon found the pipe free: nothing on the standard error it shares.
    EXPECT_EQ(program.standard_error(), "");
    program.kill();
    end_stray_daemons();
}

// What escapes the client's own capture (here reading a settings.json of a
// terabyte runs out of memory) is shown in the program's error box, and the
// client ends with 0. The daemon it starts meets the same file.
TEST(DaemonClient, AnEscapingFailureOfItsOwnCaptureIsShown) {
    expect_no_daemon();
    ProgramUnderTest program(L"orvindale.exe");
    program.write_data_file(L"config.toml",
                            "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"test-key\"\n");
    make_sparse_terabyte(program.data_file(L"settings.json"));
    program.start({});
    const HWND box = wait_for_process_window(program.process_id(), L"#32770", L"Orvindale Error",
                                             std::chrono::seconds(30));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrow(message_box_text(box)), "Error: out of memory");
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(program.wait_exit(), 0u);
    DeleteFileW(program.data_file(L"settings.json").c_str());
    // The daemon it started, ended once its window is there.
    EXPECT_NE(wait_for_process_window(0, L"OrvindaleDaemonClass", nullptr, std::chrono::seconds(30)),
              nullptr);
    end_stray_daemons();
}

}  // namespace
}  // namespace orv::test
