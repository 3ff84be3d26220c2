// The main program's one action for a capture request. Windows only.
#pragma once

#ifdef _WIN32
#include "config.h"
#include "overlay/overlay.h"

namespace orv {

// Lets the user choose a region, then uploads a screenshot of it (handing
// the link to the clipboard and the browser as the settings say) or records
// it. Runs on the caller's thread until the capture is over and shows every
// failure itself. Only one capture runs in a process at a time: a request
// that arrives while one runs, nested in its message loop or from another
// thread, is ignored.
void run_capture(CaptureMode mode, const Config& config);

// A capture the daemon serves: config.toml is read again for each request,
// and the default configuration stands in when it does not load. Whatever
// escapes the capture is shown as its failure, and the daemon goes on.
void run_daemon_capture(CaptureMode mode) noexcept;

// The title of the main program's error box.
inline constexpr wchar_t MAIN_ERROR_TITLE[] = L"Orvindale Error";

}  // namespace orv
#endif
