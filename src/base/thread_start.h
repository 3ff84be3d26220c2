// Starting a thread whose body owns what it needs. Windows only.
#pragma once

#ifdef _WIN32
#include <functional>

#include "base/app_error.h"
#include "base/win_handle.h"

namespace orv {

// Runs `body` on a new thread (no name, default stack size). The thread owns
// the body and everything it captured, so the caller may return at once; an
// exception that leaves the body ends only the body. Gives the thread's
// handle, or the system's error when no thread could be started (the body is
// then dropped without running).
Result<UniqueHandleNull> start_thread(std::function<void()> body);

}  // namespace orv
#endif
