// The main program started without "--daemon" or "-d". Windows only.
#pragma once

#ifdef _WIN32
namespace orv {

// Hands the daemon a screenshot request, or takes the screenshot itself
// after starting a daemon.
void run_client_mode();

}  // namespace orv
#endif
