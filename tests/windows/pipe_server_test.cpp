// The command pipe's server end, on pipes of the tests' own names.
#include "pipe.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/system_text.h"
#include "main/pipe_server.h"
#include "support/input.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

std::wstring unique_pipe_name() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\orvindale_server_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(counter.fetch_add(1));
}

// Serves a pipe as the daemon's thread does and keeps what each pass gave.
class Server {
public:
    Server() : name_(unique_pipe_name()) {
        auto pipe = create_command_pipe(name_.c_str());
        if (!pipe) return;
        pipe_ = std::move(*pipe);
        thread_ = std::thread([this] {
            unsigned failed_waits = 0;
            while (!stopping_) {
                const auto command = read_command_byte(pipe_.get(), failed_waits);
                const std::lock_guard lock(mutex_);
                passes_.push_back(command);
                changed_.notify_all();
            }
            finished_ = true;
        });
    }
    ~Server() {
        stopping_ = true;
        // Lets the last wait end. A byte sent while the thread is between
        // two passes finds the pipe busy and is refused, so send until the
        // thread has ended.
        if (thread_.joinable()) {
            orv::test::wait_until(
                [&] {
                    if (!finished_) send_pipe_command_to(name_.c_str(), 0);
                    return finished_.load();
                },
                60s);
            thread_.join();
        }
    }
    bool ok() const { return static_cast<bool>(pipe_); }
    HANDLE pipe() const { return pipe_.get(); }
    const wchar_t* name() const { return name_.c_str(); }

    // Waits for a pass that gave this byte.
    bool wait_for(uint8_t byte, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const auto& pass : passes_) {
                if (pass == byte) return true;
            }
            return false;
        });
    }
    std::vector<std::optional<uint8_t>> passes() {
        const std::lock_guard lock(mutex_);
        return passes_;
    }

private:
    std::wstring name_;
    UniqueFile pipe_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<uint8_t>> passes_;
    std::thread thread_;
};

UniqueFile open_client(const wchar_t* name) {
    return UniqueFile(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

// True once the server has let go of the client's connection.
bool disconnected(HANDLE client) {
    DWORD available = 0;
    return !PeekNamedPipe(client, nullptr, 0, nullptr, &available, nullptr);
}

TEST(PipeServer, ClientThatNeverWritesIsDroppedAndTheNextOneServed) {
    Server server;
    ASSERT_TRUE(server.ok());
    UniqueFile silent;
    ASSERT_TRUE(
        orv::test::wait_until([&] { return static_cast<bool>(silent = open_client(server.name())); }, 10s));
    const auto connected = std::chrono::steady_clock::now();
    // Meanwhile nobody else gets in (looked at only while well inside the
    // limit, so a stalled machine does not count).
    const bool got_in = send_pipe_command_to(server.name(), 7);
    if (std::chrono::steady_clock::now() - connected < PIPE_CLIENT_WRITE_LIMIT / 2) EXPECT_FALSE(got_in);
    EXPECT_TRUE(orv::test::wait_until([&] { return disconnected(silent.get()); }, 10s));
    const auto dropped = std::chrono::steady_clock::now() - connected;
    EXPECT_GE(dropped, PIPE_CLIENT_WRITE_LIMIT - 100ms);
    // About a second, with room for a loaded machine.
    EXPECT_LT(dropped, PIPE_CLIENT_WRITE_LIMIT + 4s);
    // The next client is served.
    EXPECT_TRUE(orv::test::wait_until([&] { return send_pipe_command_to(server.name(), 7); }, 10s));
    EXPECT_TRUE(server.wait_for(7));
    // The silent client's pass gave nothing.
    EXPECT_EQ(server.passes().front(), std::nullopt);
}

TEST(PipeServer, OnlyOneByteMessagesCarryACommand) {
    Server server;
    ASSERT_TRUE(server.ok());
    struct Case {
        std::string bytes;
        std::optional<uint8_t> command;
    };
    const Case cases[] = {
        {std::string(1, '\x04'), uint8_t{4}},
        {std::string(1, '\xFF'), uint8_t{255}},
        {std::string("\x01\x01", 2), std::nullopt},
        {std::string(), std::nullopt},
    };
    for (const auto& c : cases) {
        UniqueFile client;
        ASSERT_TRUE(orv::test::wait_until(
            [&] { return static_cast<bool>(client = open_client(server.name())); }, 10s));
        const size_t before = server.passes().size();
        if (!c.bytes.empty()) {
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(client.get(), c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &written,
                                  nullptr));
        }
        client.reset();
        ASSERT_TRUE(orv::test::wait_until([&] { return server.passes().size() > before; }, 10s));
        EXPECT_EQ(server.passes()[before], c.command) << c.bytes.size();
    }
}

// A wait for a client that keeps failing (here on a handle that is no pipe)
// must not spin: each failure in a row rests longer, and a client that
// connects ends the run.
TEST(PipeServerWaits, FailedWaitsInARowRestAndAClientEndsTheRun) {
    UniqueHandleNull not_a_pipe(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(not_a_pipe);
    unsigned failed_waits = 0;
    std::chrono::milliseconds rests{0};
    const auto started = std::chrono::steady_clock::now();
    for (unsigned pass = 1; pass <= 6; ++pass) {
        EXPECT_EQ(read_command_byte(not_a_pipe.get(), failed_waits), std::nullopt);
        EXPECT_EQ(failed_waits, pass);
        rests += connect_retry_delay(pass);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, rests - 20ms);

    // A client that came before the wait is served at once, and the count
    // starts again.
    const std::wstring name = unique_pipe_name();
    auto pipe = create_command_pipe(name.c_str());
    ASSERT_TRUE(pipe);
    UniqueFile client = open_client(name.c_str());
    ASSERT_TRUE(client);
    const uint8_t byte = 9;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(client.get(), &byte, 1, &written, nullptr));
    failed_waits = 5;
    EXPECT_EQ(read_command_byte(pipe->get(), failed_waits), uint8_t{9});
    EXPECT_EQ(failed_waits, 0u);
}

// A name another server holds with its one instance is told apart from a
// pipe that cannot be made for another reason.
TEST(PipeServerCreate, TellsANameHeldByAnotherServerApart) {
    const std::wstring held = unique_pipe_name();
    auto first = create_command_pipe(held.c_str());
    ASSERT_TRUE(first);
    struct Case {
        std::wstring name;
        bool held;
    };
    const Case cases[] = {
        {held, true},
        // No pipe name at all.
        {L"\\\\.\\nopipe\\orvindale_test", false},
    };
    for (const auto& c : cases) {
        bool name_held = !c.held;
        auto second = create_command_pipe(c.name.c_str(), &name_held);
        ASSERT_FALSE(second) << narrow(c.name);
        EXPECT_EQ(second.error().message(), "Failed to create named pipe (another instance may be running)");
        EXPECT_EQ(name_held, c.held) << narrow(c.name);
    }
}

// Only the user the server runs as is let in: one entry, for that user's SID.
TEST(PipeServer, SecurityDescriptorAdmitsTheCurrentUserOnly) {
    Server server;
    ASSERT_TRUE(server.ok());
    DWORD needed = 0;
    GetKernelObjectSecurity(server.pipe(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> descriptor(needed);
    ASSERT_TRUE(GetKernelObjectSecurity(server.pipe(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                                        &needed));
    BOOL present = FALSE, defaulted = FALSE;
    ACL* dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 1u);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    UniqueHandleNull token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user.data(), size, &size));
    EXPECT_TRUE(EqualSid(&ace->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
}

}  // namespace
}  // namespace orv
