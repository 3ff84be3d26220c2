#include "pipe.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/win_handle.h"

namespace orv {
namespace {

// A pipe name of this test's own, so that tests running at the same time
// and a daemon in the test environment never meet.
std::wstring unique_pipe_name() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\orvindale_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(counter.fetch_add(1));
}

// A server instance as the daemon makes it: message mode, one instance.
HANDLE make_server(const std::wstring& name) {
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1024, 1024, 0, nullptr);
}

TEST(PipeClient, NoServerGivesFalse) {
    EXPECT_FALSE(send_pipe_command_to(unique_pipe_name().c_str(), 1));
}

TEST(PipeClient, DeliversExactlyOneByteAsOneMessage) {
    for (const uint8_t command : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{0}, uint8_t{255}}) {
        const std::wstring name = unique_pipe_name();
        HANDLE server = make_server(name);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        std::vector<uint8_t> received;
        bool message_ended = false;
        std::thread reader([&] {
            // The client may already have come, and even gone: its byte is still there.
            if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED &&
                GetLastError() != ERROR_NO_DATA) {
                return;
            }
            uint8_t buffer[16];
            DWORD got = 0;
            message_ended = ReadFile(server, buffer, sizeof buffer, &got, nullptr) != 0;
            received.assign(buffer, buffer + got);
            // Nothing more follows on this connection.
            got = 0;
            ReadFile(server, buffer, sizeof buffer, &got, nullptr);
            received.insert(received.end(), buffer, buffer + got);
        });
        // The instance takes a client from its creation on.
        const bool sent = send_pipe_command_to(name.c_str(), command);
        if (!sent) {  // let the reader go
            CloseHandle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        }
        reader.join();
        CloseHandle(server);
        EXPECT_TRUE(sent) << int(command);
        EXPECT_TRUE(message_ended) << int(command);
        EXPECT_EQ(received, std::vector<uint8_t>{command});
    }
}

TEST(PipeClient, BusyServerGivesFalseAtOnce) {
    const std::wstring name = unique_pipe_name();
    HANDLE server = make_server(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Another client holds the only instance, as while the daemon captures.
    HANDLE first =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // While the instance stays taken: a client that waited for it to come
    // free would not return in time.
    auto sent = std::async(std::launch::async, [&] { return send_pipe_command_to(name.c_str(), 1); });
    const bool returned = sent.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the client waited for the busy pipe";
    CloseHandle(first);
    if (returned) EXPECT_FALSE(sent.get());
    // A client that waited finds the instance now; let it end.
    DisconnectNamedPipe(server);
    if (sent.valid()) sent.wait();
    CloseHandle(server);
}

// A client that must not take a busy daemon for an absent one waits for the
// instance and tries once more.
TEST(PipeClient, DeliveryWaitsForABusyPipeAndTriesOnceMore) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool server;
        bool freed_during_wait;  // the instance comes free while the client waits
        PipeDelivery expected;
    };
    const Case cases[] = {
        {"no server", false, false, PipeDelivery::NoDaemon},
        {"freed during the wait", true, true, PipeDelivery::Delivered},
        {"taken for the whole wait", true, false, PipeDelivery::DaemonBusy},
    };
    const auto busy_wait = 1500ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = unique_pipe_name();
        UniqueFile server;
        UniqueFile first;
        if (c.server) {
            server.reset(make_server(name));
            ASSERT_TRUE(server);
            // Another client holds the only instance, as while the daemon
            // serves someone else or captures.
            first.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
            ASSERT_TRUE(first);
        }
        const auto started = std::chrono::steady_clock::now();
        auto delivered = std::async(std::launch::async,
                                    [&] { return deliver_pipe_command_to(name.c_str(), 2, busy_wait); });
        std::string received;
        std::thread listener;
        if (c.freed_during_wait) {
            // Well inside the wait, the daemon drops its client and listens again.
            Sleep(300);
            first.reset();
            DisconnectNamedPipe(server.get());
            listener = std::thread([&] {
                if (ConnectNamedPipe(server.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
                    char buffer[16];
                    DWORD got = 0;
                    if (ReadFile(server.get(), buffer, sizeof buffer, &got, nullptr))
                        received.assign(buffer, got);
                }
            });
        }
        ASSERT_EQ(delivered.wait_for(30s), std::future_status::ready);
        const auto took = std::chrono::steady_clock::now() - started;
        const PipeDelivery result = delivered.get();
        EXPECT_EQ(result, c.expected);
        if (listener.joinable()) {
            // A client that gave up leaves the listener waiting: let it go.
            if (result != PipeDelivery::Delivered) {
                CloseHandle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            }
            listener.join();
            EXPECT_EQ(received, std::string(1, '\x02'));
            continue;
        }
        // Gave up only once the whole wait had passed.
        if (c.expected == PipeDelivery::DaemonBusy) EXPECT_GE(took, busy_wait - 100ms);
    }
}

TEST(PipeClient, ServerThatClosedGivesFalse) {
    const std::wstring name = unique_pipe_name();
    HANDLE server = make_server(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    CloseHandle(server);
    EXPECT_FALSE(send_pipe_command_to(name.c_str(), 4));
}

}  // namespace
}  // namespace orv
