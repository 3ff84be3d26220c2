// The recorder's process-wide state, shared by the frame loop and the
// control bar's thread. Each is its own atomic and there are no locks:
// writers use sequentially consistent exchanges, readers plain loads.
#pragma once

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orv {

// Counted (unpaused) seconds one recording may last.
inline constexpr uint32_t MAX_RECORDING_SECS = 60;

extern std::atomic<bool> STOP_RECORDING;      // set once the recording is to end
extern std::atomic<bool> RECORDING_PAUSED;    // flipped by the bar's Pause button
extern std::atomic<bool> SOUND_ON;            // flipped by the bar's Sound button
extern std::atomic<uint32_t> REMAINING_SECS;  // shown by the bar's countdown
// The bar's window (an HWND), null while there is none. Held as void* so
// this header builds natively; Windows code reads it with control_bar_window().
extern std::atomic<void*> CONTROL_BAR_HWND;
// The bar element under the mouse: 0 none, 1 Sound, 2 Pause, 3 Stop, 4 status.
extern std::atomic<uint32_t> CONTROL_BAR_HOVER;

// Flips a flag: a load, then an exchange with its negation. Gives the new
// value. Only one thread flips a given flag while a recording runs.
bool flip_flag(std::atomic<bool>& flag);

#ifdef _WIN32
inline HWND control_bar_window() {
    return static_cast<HWND>(CONTROL_BAR_HWND.load());
}

// Sets STOP_RECORDING and wakes the bar's message loop, so the bar closes
// at once even while it waits for a message. Use this, not a bare store,
// wherever a recording is ended outside the bar.
void request_stop_recording() noexcept;

// Asks the bar, when there is one, to repaint its whole client area
// without erasing (after a change of REMAINING_SECS or the pause state).
void request_control_bar_repaint() noexcept;
#endif

}  // namespace orv
