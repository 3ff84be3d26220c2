// Which of its two lives the main program leads, from its arguments alone.
// Portable.
#pragma once

#include <string>
#include <vector>

namespace orv {

// True when any argument is exactly "--daemon" or exactly "-d" (whole
// argument, case-sensitive, any position): the resident tray daemon.
// Otherwise the process is a one-shot client.
bool is_daemon_launch(const std::vector<std::wstring>& args);

}  // namespace orv
