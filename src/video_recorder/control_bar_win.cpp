#include <windows.h>
#include <windowsx.h>

#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/text.h"
#include "base/win_handle.h"
#include "ui/window.h"
#include "video_recorder/control_bar.h"

namespace orv {

namespace {

// The bar this thread made, until its WM_DESTROY: the thread body destroys
// only a window that is still there, not a handle the system may have
// given to another window since.
thread_local HWND this_thread_bar = nullptr;

RECT win_rect(const BarRect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void draw_utf8_text(HDC dc, const BarRect& text_area, std::string_view text, Colour colour) {
    std::u16string utf16 = utf8_to_utf16(text);
    RECT rect = win_rect(text_area);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, to_colorref(colour));
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(utf16.c_str()), static_cast<int>(utf16.size()), &rect,
              DT_CENTER | DT_SINGLELINE);
}

// The main program's file lies beside its executable; when that cannot be
// found, nothing is written.
void write_sound_switch_beside_executable(bool sound_on) {
    if (const auto path = sound_switch_beside_executable()) write_sound_switch_file(*path, sound_on);
}

void toggle_pause(HWND window) {
    flip_flag(RECORDING_PAUSED);
    repaint(window);
}

}  // namespace

void paint_control_bar(HWND window) noexcept {
    try {
        PaintScope paint(window);
        HDC dc = paint.dc();
        if (!dc) return;
        fill_rect(dc, win_rect(BAR_RECT), BAR_BACKGROUND);

        // One reading of the state for the whole picture.
        const uint32_t hover = CONTROL_BAR_HOVER.load();
        const bool sound_on = SOUND_ON.load();
        const bool paused = RECORDING_PAUSED.load();

        const auto draw = [&](const BarRect& rect, const ButtonLook& look) {
            draw_flat_button(dc, {win_rect(rect), win_rect(text_rect(rect)), false, look.fill, look.frame,
                                  BUTTON_LABEL_COLOUR, look.label});
        };
        const auto is = [&](BarElement element) { return hover == static_cast<uint32_t>(element); };
        draw(SOUND_BUTTON_RECT, sound_button_look(sound_on, is(BarElement::Sound)));
        draw(PAUSE_BUTTON_RECT, pause_button_look(paused, is(BarElement::Pause)));
        draw(STOP_BUTTON_RECT, stop_button_look(is(BarElement::Stop)));

        const RECT panel = win_rect(STATUS_PANEL_RECT);
        const RECT whole = win_rect(BAR_RECT);
        fill_rect(dc, panel, STATUS_PANEL_FILL);
        frame_rect(dc, panel, BAR_FRAME);
        frame_rect(dc, whole, BAR_FRAME);

        const StatusLook status = status_look(hover, sound_on, paused, REMAINING_SECS.load());
        draw_utf8_text(dc, text_rect(STATUS_PANEL_RECT), status.text, status.colour);
    } catch (...) {
    }
}

LRESULT CALLBACK control_bar_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_MOUSEMOVE: {
            const auto hover = static_cast<uint32_t>(bar_element_at(LOWORD(lparam)));
            if (CONTROL_BAR_HOVER.exchange(hover) != hover) repaint(window);
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = window;
            track.dwHoverTime = 0;
            TrackMouseEvent(&track);
            return 0;
        }
        case WM_MOUSELEAVE:
            if (CONTROL_BAR_HOVER.exchange(0) != 0) repaint(window);
            return 0;
        case WM_LBUTTONDOWN:
            switch (bar_element_at(LOWORD(lparam))) {
                case BarElement::Sound:
                    write_sound_switch_beside_executable(flip_flag(SOUND_ON));
                    repaint(window);
                    break;
                case BarElement::Pause:
                    toggle_pause(window);
                    break;
                case BarElement::Stop:
                    // The message loop ends after this message.
                    STOP_RECORDING.exchange(true);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_KEYDOWN:
            // The Pause hint names P: while the bar has the focus, P pauses and
            // resumes as the button does.
            if (wparam == 'P') {
                toggle_pause(window);
                return 0;
            }
            break;
        case WM_CLOSE:
            // Closing the bar (Alt+F4) is Stop. The message may come sent,
            // inside the loop's wait: the stop request wakes the wait.
            request_stop_recording();
            return 0;
        case WM_PAINT:
            paint_control_bar(window);
            return 0;
        case WM_DESTROY: {
            if (this_thread_bar == window) this_thread_bar = nullptr;
            // Clears the handle only while it is still this bar's: a bar that
            // closes late must not wipe out the next recording's bar.
            void* expected = window;
            CONTROL_BAR_HWND.compare_exchange_strong(expected, nullptr);
            PostQuitMessage(0);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void run_control_bar(int32_t x, int32_t y, WNDPROC wnd_proc) noexcept {
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!module) return;
    register_window_class({CONTROL_BAR_CLASS, wnd_proc, BAR_BACKGROUND});

    const BarPosition at =
        control_bar_position(x, y, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                             GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));

    UniqueWindow bar(CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, CONTROL_BAR_CLASS,
                                     CONTROL_BAR_TITLE, WS_POPUP | WS_VISIBLE, at.left, at.top,
                                     CONTROL_BAR_WIDTH, CONTROL_BAR_HEIGHT, nullptr, nullptr, module,
                                     nullptr));
    if (!bar) return;
    HWND window = bar.get();

    this_thread_bar = window;
    CONTROL_BAR_HOVER.exchange(0);
    CONTROL_BAR_HWND.exchange(window);
    SetLayeredWindowAttributes(window, 0, CONTROL_BAR_OPACITY, LWA_ALPHA);
    SetWindowPos(window, HWND_TOPMOST, at.left, at.top, CONTROL_BAR_WIDTH, CONTROL_BAR_HEIGHT,
                 SWP_SHOWWINDOW);
    ShowWindow(window, SW_SHOW);

    MSG msg;
    while (!STOP_RECORDING.load()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    // A bar that destroyed itself (the video program's Stop) is gone
    // already: its owner lets the handle go instead of destroying it again.
    if (this_thread_bar == window)
        ShowWindow(window, SW_HIDE);
    else
        (void)bar.release();
    this_thread_bar = nullptr;
}

void control_bar_thread(int32_t x, int32_t y) noexcept {
    run_control_bar(x, y, control_bar_wnd_proc);
}

}  // namespace orv
