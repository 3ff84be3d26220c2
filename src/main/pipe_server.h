// The daemon's side of the pipe: one instance, one command byte per client,
// served on a thread of its own that hands each command to the daemon's
// window or runs the capture itself. Windows only.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <optional>

#include "app_error.h"
#include "win_handle.h"

namespace orv {

// The single pipe instance the daemon serves.
Result<UniqueFile> create_pipe_server();

// Waits for one client and reads its one command byte; nothing when the
// client sent no byte, or more than one, or the wait failed. The instance is
// disconnected again in every case; `failed_waits` counts failed waits in a
// row, after which the thread rests a while.
std::optional<uint8_t> read_pipe_command(HANDLE pipe, unsigned& failed_waits);

// The pipe thread's body; returns only when the pipe cannot be created.
void pipe_server_thread(HWND window) noexcept;

}  // namespace orv
#endif
