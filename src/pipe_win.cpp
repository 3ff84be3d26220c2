#include "pipe.h"

#include <windows.h>

#include "win_handle.h"

namespace orv {
namespace {

// FILE_GENERIC_READ | FILE_GENERIC_WRITE.
constexpr DWORD PIPE_ACCESS_MASK = 0x12019F;
static_assert(PIPE_ACCESS_MASK == (FILE_GENERIC_READ | FILE_GENERIC_WRITE));

}  // namespace

bool send_pipe_command_to(const wchar_t* pipe_name, uint8_t command) {
    // No wait for a busy pipe: a daemon that is busy counts as absent and
    // the caller does the work itself.
    UniqueFile pipe(CreateFileW(pipe_name, PIPE_ACCESS_MASK, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(pipe.get(), &command, 1, &written, nullptr);
    return ok && written == 1;
}

bool send_pipe_command(uint8_t command) { return send_pipe_command_to(PIPE_NAME, command); }

}  // namespace orv
