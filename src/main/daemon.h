// The tray daemon: the main program's daemon mode, its hidden window with
// the tray icon, and the pipe server thread beside it. Windows only.
#pragma once

#ifdef _WIN32
#include <atomic>

namespace orv {

// Set first thing in daemon mode and never cleared; the pipe server serves
// only while it is set.
extern std::atomic<bool> DAEMON_RUNNING;

// Daemon mode; gives the process exit code.
int run_daemon_mode();

}  // namespace orv
#endif
