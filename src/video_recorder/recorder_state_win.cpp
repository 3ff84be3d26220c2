#include "video_recorder/recorder_state.h"

#include <windows.h>

#include "ui/window.h"

namespace orv {

void request_stop_recording() noexcept {
    STOP_RECORDING.exchange(true);
    // The bar stores its handle before it first tests the flag, and both
    // sides use sequentially consistent operations: either the bar sees the
    // flag before it waits, or this sees the handle and the posted message
    // wakes the wait.
    if (HWND bar = control_bar_window()) PostMessageW(bar, WM_NULL, 0, 0);
}

void request_control_bar_repaint() noexcept {
    if (HWND bar = control_bar_window()) repaint(bar);
}

}  // namespace orv
