// The daemon's pipe server, driven through the pipe as the suite's other
// programs drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "pipe.h"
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

TEST_F(DaemonPipe, SecondDaemonReportsThePipeAndTheFirstKeepsServing) {
    start_daemon();
    ASSERT_TRUE(send_when_listening(std::string(1, '\x00')));  // the first one listens
    const size_t second = program().start({L"--daemon"});
    ASSERT_NE(wait_for_process_window(program().process_id(second), L"OrvindaleDaemonClass"),
              nullptr);
    const std::string expected =
        "Failed to start IPC server: Failed to create named pipe (another instance may be running)\n";
    EXPECT_TRUE(wait_until([&] { return program().standard_error(second) == expected; }))
        << program().standard_error(second);
    // The second one goes on running, with its own window and icon.
    EXPECT_TRUE(program().running(second));
    // The first daemon's pipe is untouched: its pipe thread takes the capture.
    ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(overlay, &owner);
    EXPECT_EQ(owner, program().process_id(0));
    EXPECT_EQ(program().standard_error(0), "");
}

}  // namespace
}  // namespace orv::test
