// The daemon's side of the pipe: one instance, one command byte per client,
// served on a thread of its own that hands each command to the daemon's
// window or runs the capture itself. Windows only.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/app_error.h"
#include "base/win_handle.h"

namespace orv {

// How long a connected client has to write its byte before it is dropped, so
// that one that never writes cannot keep the one instance from others.
inline constexpr std::chrono::milliseconds PIPE_CLIENT_WRITE_LIMIT = std::chrono::seconds(1);

// The server end as the daemon serves it: message mode, one instance,
// 1024-byte buffers, local clients only, and only the current user may open
// it. The error is "Failed to create named pipe (another instance may be
// running)"; `name_held`, when given, tells whether it failed because another
// server holds the name with its one instance (as another daemon does).
Result<UniqueFile> create_command_pipe(const wchar_t* name, bool* name_held = nullptr);

// Waits for the next client and gives its command byte; nothing when it
// sends no one-byte message within the write limit. The instance is
// disconnected whatever happens, so the next client can connect.
// `failed_waits` counts the failed waits for a client in a row: after one,
// this rests connect_retry_delay of the count before it returns, so a
// caller that loops does not spin; a client that connects sets it to 0.
std::optional<uint8_t> read_command_byte(HANDLE pipe, unsigned& failed_waits,
                                         std::chrono::milliseconds write_limit = PIPE_CLIENT_WRITE_LIMIT);

// The line a daemon writes to standard error when it has no pipe.
void report_pipe_failure(const AppError& error);

// The pipe thread's body, given the pipe the daemon made at its start;
// returns only when there is none (the failure is reported first).
void pipe_server_thread(HWND window, Result<UniqueFile> pipe) noexcept;

}  // namespace orv
#endif
