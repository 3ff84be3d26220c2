#include "pipe.h"

#include <windows.h>

#include <algorithm>

#include "base/win_handle.h"

namespace orv {
namespace {

// FILE_GENERIC_READ | FILE_GENERIC_WRITE.
constexpr DWORD PIPE_ACCESS_MASK = 0x12019F;
static_assert(PIPE_ACCESS_MASK == (FILE_GENERIC_READ | FILE_GENERIC_WRITE));

// One try: open, write one byte. A busy pipe is told apart from an absent
// or refusing one, since it means a daemon is running.
PipeDelivery try_pipe_command(const wchar_t* pipe_name, uint8_t command) {
    UniqueFile pipe(CreateFileW(pipe_name, PIPE_ACCESS_MASK, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe) return GetLastError() == ERROR_PIPE_BUSY ? PipeDelivery::DaemonBusy : PipeDelivery::NoDaemon;
    DWORD written = 0;
    const BOOL ok = WriteFile(pipe.get(), &command, 1, &written, nullptr);
    return ok && written == 1 ? PipeDelivery::Delivered : PipeDelivery::NoDaemon;
}

}  // namespace

bool send_pipe_command_to(const wchar_t* pipe_name, uint8_t command) {
    // No wait for a busy pipe: a daemon that is busy counts as absent.
    return try_pipe_command(pipe_name, command) == PipeDelivery::Delivered;
}

bool send_pipe_command(uint8_t command) {
    return send_pipe_command_to(PIPE_NAME, command);
}

PipeDelivery deliver_pipe_command_to(const wchar_t* pipe_name, uint8_t command,
                                     std::chrono::milliseconds busy_wait) {
    const PipeDelivery first = try_pipe_command(pipe_name, command);
    if (first != PipeDelivery::DaemonBusy) return first;
    // The daemon listens again once it has dropped its client or ended its
    // capture. Whether the wait saw that does not matter: the second try
    // tells, and another client may have taken the instance in between.
    // (A time-out of 0 would mean the pipe's default, not "no wait".)
    WaitNamedPipeW(pipe_name, static_cast<DWORD>(std::max<long long>(busy_wait.count(), 1)));
    return try_pipe_command(pipe_name, command);
}

PipeDelivery deliver_pipe_command(uint8_t command) {
    return deliver_pipe_command_to(PIPE_NAME, command);
}

}  // namespace orv
