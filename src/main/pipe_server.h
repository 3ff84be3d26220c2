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

// The single pipe instance the daemon serves. `name_held` tells whether it
// failed because another daemon holds the name.
Result<UniqueFile> create_pipe_server(bool* name_held = nullptr);

// The line a daemon writes to standard error when it has no pipe.
void report_pipe_failure(const AppError& error);

// Waits for one client and reads its one command byte; nothing when the
// client sent no byte, or more than one, or the wait failed. The instance is
// disconnected again in every case; `failed_waits` counts failed waits in a
// row, after which the thread rests a while.
std::optional<uint8_t> read_pipe_command(HANDLE pipe, unsigned& failed_waits);

// The pipe thread's body, given the pipe the daemon made at its start;
// returns only when there is none (the failure is reported first).
void pipe_server_thread(HWND window, Result<UniqueFile> pipe) noexcept;

}  // namespace orv
#endif
