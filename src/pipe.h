// The local pipe through which the programs ask the running tray daemon to
// act: one command byte per connection, no reply.
#pragma once

#include <cstdint>

namespace orv {

inline constexpr wchar_t PIPE_NAME[] = L"\\\\.\\pipe\\orvindale_ipc";

enum class PipeCommand : uint8_t {
    Screenshot = 1,
    Video = 2,
    Choose = 3,
    ReloadSettings = 4,
};

#ifdef _WIN32
// Delivers one command byte to the daemon; false when no daemon took it.
bool send_pipe_command(uint8_t command);

// The same on a pipe of another name, so that tests need not take the
// daemon's name.
bool send_pipe_command_to(const wchar_t* pipe_name, uint8_t command);
#endif

}  // namespace orv
