// The recording control bar: a small top-most layered window above the
// selection with Sound, Pause and Stop buttons and a status panel. It runs
// on a thread of its own and meets the recorder only through the globals of
// recorder_state.h. The portable layout rules are in control_bar_layout.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "video_recorder/control_bar_layout.h"
#include "video_recorder/recorder_state.h"
#include "video_recorder/sound_switch.h"

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace orv {

inline constexpr wchar_t CONTROL_BAR_CLASS[] = L"OrvindaleControlBar";
inline constexpr wchar_t CONTROL_BAR_TITLE[] = L"Orvindale Recording";

// The bar thread's body for a selection whose left and top are x and y:
// shows the bar and returns once STOP_RECORDING is set and the bar is gone.
// Start it on a thread of its own after the globals are set up.
void control_bar_thread(int32_t x, int32_t y) noexcept;

// The same thread body with another window procedure for the class; a
// process uses one procedure for the bar's class.
void run_control_bar(int32_t x, int32_t y, WNDPROC wnd_proc) noexcept;

LRESULT CALLBACK control_bar_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Paints the whole bar from the globals as they are now.
void paint_control_bar(HWND window) noexcept;

}  // namespace orv
#endif
