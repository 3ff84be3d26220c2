#include <windows.h>

#include "bin/video/video_program.h"
#include "ui/window.h"
#include "video_recorder/control_bar.h"

namespace orv {

namespace {

// The recording ends and the bar goes at once, without waiting for the
// recording flow; its WM_DESTROY clears the handle and ends the loop.
void stop_and_close(HWND window) {
    STOP_RECORDING.exchange(true);
    DestroyWindow(window);
}

void flip_sound(HWND window) noexcept {
    const bool sound_on = flip_flag(SOUND_ON);
    try {
        write_sound_switch_file(video_sound_switch_path(), sound_on);
    } catch (...) {
        // The flag has flipped and the bar shows it either way.
    }
    repaint(window);
}

}  // namespace

LRESULT CALLBACK video_control_bar_wnd_proc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) noexcept {
    switch (message) {
        case WM_LBUTTONDOWN:
            switch (bar_element_at(LOWORD(lparam))) {
                case BarElement::Sound:
                    flip_sound(window);
                    return 0;
                case BarElement::Stop:
                    stop_and_close(window);
                    return 0;
                default:
                    break;  // Pause, the gaps and the status panel as in the recorder's bar
            }
            break;
        case WM_CLOSE:
            // Closing the bar (Alt+F4) is Stop.
            stop_and_close(window);
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_RETURN || wparam == VK_ESCAPE) {
                stop_and_close(window);
                return 0;
            }
            if (wparam == 'P') break;  // the recorder's bar pauses on P
            return 0;                  // every other key does nothing
        default:
            break;
    }
    return control_bar_wnd_proc(window, message, wparam, lparam);
}

void video_control_bar_thread(int32_t x, int32_t y) noexcept {
    run_control_bar(x, y, video_control_bar_wnd_proc);
}

}  // namespace orv
