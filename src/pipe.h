// The local pipe through which the programs ask the running tray daemon to
// act: one command byte per connection, no reply.
// The daemon serves it (main/pipe_server.h).
#pragma once

#include <chrono>
#include <cstdint>

namespace orv {

inline constexpr wchar_t PIPE_NAME[] = L"\\\\.\\pipe\\orvindale_ipc";

enum class PipeCommand : uint8_t {
    Screenshot = 1,
    Video = 2,
    Choose = 3,
    ReloadSettings = 4,
};

// How a command fared with a client that waits for a busy daemon.
enum class PipeDelivery {
    Delivered,
    NoDaemon,
    // A daemon is there, but its one instance stayed taken (another client,
    // or a capture on its pipe thread) for the whole wait.
    DaemonBusy,
};

// How long such a client waits for a busy pipe's instance before its one
// more try.
inline constexpr std::chrono::milliseconds PIPE_BUSY_WAIT = std::chrono::seconds(2);

// How long the serving thread rests before its next wait for a client after
// `failed_waits` failed waits in a row: nothing after none, then 10 ms,
// doubling up to 1 s. A wait that keeps failing then costs no core, and a
// single failure hardly delays the next client.
std::chrono::milliseconds connect_retry_delay(unsigned failed_waits);

#ifdef _WIN32
// Delivers one command byte to the daemon; false when no daemon took it,
// also when it is busy (no waiting: for a request that may be dropped).
bool send_pipe_command(uint8_t command);

// The same on a pipe of another name, so that tests need not take the
// daemon's name.
bool send_pipe_command_to(const wchar_t* pipe_name, uint8_t command);

// Delivers one command byte; a busy pipe is waited for up to `busy_wait`
// and tried once more, so that a busy daemon is not taken for an absent one.
PipeDelivery deliver_pipe_command(uint8_t command);
PipeDelivery deliver_pipe_command_to(const wchar_t* pipe_name, uint8_t command,
                                     std::chrono::milliseconds busy_wait = PIPE_BUSY_WAIT);

#endif

}  // namespace orv
