// The daemon's pipe server, driven through the pipe as the suite's other
// programs drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "base/win_handle.h"
#include "pipe.h"
#include "support/app_data.h"
#include "support/daemon_fixture.h"

namespace orv::test {
namespace {

using DaemonPipe = DaemonFixture;

// While a capture runs on the pipe thread nobody listens, so a command that
// started one would make every later open fail: a run of successful sends
// shows that none of them started anything.
TEST_F(DaemonPipe, IgnoresUnknownBytesAndServesTheNextClient) {
    start_daemon();
    for (int byte : {0, 5, 6, 127, 128, 255}) {
        EXPECT_TRUE(send_when_listening(std::string(1, static_cast<char>(byte)))) << byte;
    }
    EXPECT_TRUE(send_when_listening(std::string(1, '\x01')));
    EXPECT_NE(wait_for_overlay(), nullptr);
}

TEST_F(DaemonPipe, TwoByteMessageAndEmptyConnectionTriggerNothing) {
    start_daemon();
    EXPECT_TRUE(send_when_listening(std::string("\x01\x01", 2)));
    EXPECT_TRUE(send_when_listening(std::string()));
    EXPECT_TRUE(send_when_listening(std::string("\x02\x03\x01", 3)));
    EXPECT_EQ(find_overlay(), nullptr);
    EXPECT_TRUE(send_when_listening(std::string(1, '\x01')));
    EXPECT_NE(wait_for_overlay(), nullptr);
}

TEST_F(DaemonPipe, CommandsOneToThreeOpenTheOverlayOnThePipeThread) {
    for (char command : {'\x01', '\x02', '\x03'}) {
        SCOPED_TRACE(static_cast<int>(command));
        start_daemon();
        ASSERT_TRUE(send_when_listening(std::string(1, command)));
        const HWND overlay = wait_for_overlay();
        ASSERT_NE(overlay, nullptr);
        // Not on the window's thread: the pipe thread runs the capture.
        EXPECT_NE(GetWindowThreadProcessId(overlay, nullptr),
                  GetWindowThreadProcessId(daemon_window(), nullptr));
        // The capture holds the pipe: a further client counts the daemon as
        // absent at once, not when the capture ends.
        auto sent = std::async(std::launch::async, [] { return send_pipe_command(1); });
        const bool returned = sent.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the client waited for the busy daemon";
        if (returned) EXPECT_FALSE(sent.get());
        stop_daemon();
        if (sent.valid()) sent.wait();
    }
}

// A configuration that does not load is replaced by the default one, not
// shown: the capture still starts.
TEST_F(DaemonPipe, CaptureStartsWhenTheConfigurationDoesNotLoad) {
    start_daemon();
    program().write_data_file(L"config.toml", "api_key = [\n");
    ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
    EXPECT_NE(wait_for_overlay(), nullptr);
    EXPECT_EQ(FindWindowW(L"#32770", L"Orvindale - Setup Required"), nullptr);
}

int daemon_windows() {
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM counter) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (wcscmp(name, L"OrvindaleDaemonClass") == 0) ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// A second daemon finds the pipe's name held: it says so and ends before it
// shows a window or a tray icon of its own.
TEST_F(DaemonPipe, SecondDaemonReportsThePipeAndEndsAndTheFirstKeepsServing) {
    start_daemon();
    ASSERT_TRUE(send_when_listening(std::string(1, '\x00')));  // the first one listens
    const size_t second = program().start({L"--daemon"});
    EXPECT_EQ(program().wait_exit(second, std::chrono::seconds(30)), 0u);
    EXPECT_EQ(program().standard_error(second),
              "Failed to start IPC server: Failed to create named pipe (another instance may be running)\n");
    EXPECT_EQ(daemon_windows(), 1);
    // The first daemon's pipe is untouched: its pipe thread takes the capture.
    ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(overlay, &owner);
    EXPECT_EQ(owner, program().process_id(0));
    EXPECT_EQ(program().standard_error(0), "");
}

// A client that connects and never writes would hold the one instance: every
// other client would count the daemon as absent, and the one-shot client
// would start a second daemon.
TEST_F(DaemonPipe, SilentClientIsDroppedAndTheOneShotClientFindsTheDaemon) {
    start_daemon();
    UniqueFile silent;
    ASSERT_TRUE(wait_until(
        [&] {
            silent.reset(
                CreateFileW(PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            return static_cast<bool>(silent);
        },
        std::chrono::seconds(5)));
    // Dropped after about a second.
    EXPECT_TRUE(wait_until(
        [&] {
            DWORD available = 0;
            return !PeekNamedPipe(silent.get(), nullptr, 0, nullptr, &available, nullptr);
        },
        std::chrono::seconds(10)));
    // The one-shot client hands its screenshot to this daemon.
    ASSERT_TRUE(wait_until([] { return WaitNamedPipeW(PIPE_NAME, 0) != 0; }, std::chrono::seconds(5)));
    const size_t client = program().start({});
    EXPECT_EQ(program().wait_exit(client), 0u);
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(overlay, &owner);
    EXPECT_EQ(owner, program().process_id(0));
    EXPECT_EQ(daemon_windows(), 1);
}

// A capture that throws (here reading a settings.json of a terabyte runs out
// of memory) is shown as the capture's failure, and the pipe goes on serving.
TEST_F(DaemonPipe, FailureInsideAPipeCaptureIsShownAndThePipeGoesOn) {
    start_daemon();
    make_sparse_terabyte(program().data_file(L"settings.json"));
    ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
    const HWND box = wait_for_message_box(L"Orvindale Error", std::chrono::seconds(20));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_box_text(box), L"Screenshot failed: out of memory");
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    DeleteFileW(program().data_file(L"settings.json").c_str());
    // The pipe thread lives on: it takes the next command.
    ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
    EXPECT_NE(wait_for_overlay(), nullptr);
}

// The same failure in a capture that the daemon window starts (a double
// click on the tray icon) is shown too, not dropped without a word.
TEST_F(DaemonPipe, FailureInsideATrayCaptureIsShown) {
    start_daemon();
    make_sparse_terabyte(program().data_file(L"settings.json"));
    const HWND daemon = FindWindowW(L"OrvindaleDaemonClass", nullptr);
    ASSERT_NE(daemon, nullptr);
    PostMessageW(daemon, 0x465 /* the tray callback */, 1, WM_LBUTTONDBLCLK);
    const HWND box = wait_for_message_box(L"Orvindale Error", std::chrono::seconds(20));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_box_text(box), L"Screenshot failed: out of memory");
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    DeleteFileW(program().data_file(L"settings.json").c_str());
}

}  // namespace
}  // namespace orv::test
