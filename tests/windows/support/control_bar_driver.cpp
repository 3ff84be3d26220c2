#include "support/control_bar_driver.h"

#include <windows.h>
#include <windowsx.h>

#include <chrono>

#include "video_recorder/control_bar.h"
#include "video_recorder/recorder_globals.h"

namespace orv::test {

Bar::Bar(int32_t x, int32_t y, BarThreadBody body) {
    STOP_RECORDING.exchange(false);
    RECORDING_PAUSED.exchange(false);
    SOUND_ON.exchange(true);
    REMAINING_SECS.store(MAX_RECORDING_SECS);
    if (!body) body = control_bar_thread;
    thread_ = std::thread([this, x, y, body] {
        body(x, y);
        finished_.store(true);
    });
    wait_until([] { return CONTROL_BAR_HWND.load() != nullptr; });
    window_ = control_bar_window();
    thread_id_ = GetWindowThreadProcessId(window_, nullptr);
}

Bar::~Bar() {
    request_stop_recording();
    thread_.join();
}

bool Bar::wait_finished() const {
    return wait_until([this] { return finished(); });
}

RECT Bar::rect() const {
    RECT r{};
    GetWindowRect(window_, &r);
    return r;
}

POINT Bar::at(int32_t x, int32_t y) const {
    const RECT r = rect();
    return {r.left + x, r.top + y};
}

bool Pointer::move_to(int32_t x, int32_t y) {
    const POINT p = bar_.at(x, y);
    POINT now{};
    // A move onto the pointer's own position sends no message.
    if (GetCursorPos(&now) && now.x == p.x && now.y == p.y) return true;
    return send_move(p) && settle_at(x, y, false);
}

bool Pointer::settle_at(int32_t x, int32_t y, bool step_first) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (step_first || attempt > 0) {
            // A neighbour the pointer is not on, so the step is a move.
            POINT now{};
            GetCursorPos(&now);
            int32_t side = x > 0 ? x - 1 : x + 1;
            const POINT q = bar_.at(side, y);
            if (q.x == now.x && q.y == now.y) side = x + 1 < CONTROL_BAR_WIDTH ? x + 1 : x - 1;
            if (!send_move(bar_.at(side, y)) || !send_move(bar_.at(x, y))) return false;
        }
        if (wait_until([&] { return last_move_at(x, y); }, std::chrono::seconds(1))) return true;
    }
    return false;
}

bool Pointer::last_move_at(int32_t x, int32_t y) const {
    const LPARAM l = watch_.last_lparam(WM_MOUSEMOVE);
    return GET_X_LPARAM(l) == x && GET_Y_LPARAM(l) == y && sync_with_window(bar_.window());
}

bool Pointer::send_move(POINT p) {
    POINT now{};
    // A move onto the pointer's own position sends no message.
    if (GetCursorPos(&now) && now.x == p.x && now.y == p.y) return true;
    const uint32_t before = watch_.taken(WM_MOUSEMOVE);
    return mouse_move(p.x, p.y) && watch_.wait_taken(WM_MOUSEMOVE, before + 1, bar_.window());
}

bool Pointer::click_at(int32_t x, int32_t y) {
    if (!move_to(x, y)) return false;
    const uint32_t before = watch_.taken(WM_LBUTTONDOWN);
    if (!mouse_down() || !mouse_up()) return false;
    return watch_.wait_taken(WM_LBUTTONDOWN, before + 1, bar_.window());
}

bool Pointer::press_key(WORD key) {
    const uint32_t before = watch_.taken(WM_KEYDOWN);
    if (!key_press(key)) return false;
    return watch_.wait_taken(WM_KEYDOWN, before + 1, bar_.window());
}

void park_pointer_away() {
    mouse_move(5, 1075);
}

COLORREF screen_pixel(POINT p) {
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

bool status_panel_has_colour(const Bar& bar, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    bool found = false;
    for (int32_t y = 12; y < 39 && !found; ++y) {
        for (int32_t x = 257; x < 363 && !found; ++x) {
            const POINT p = bar.at(x, y);
            found = GetPixel(screen, p.x, p.y) == colour;
        }
    }
    ReleaseDC(nullptr, screen);
    return found;
}

}  // namespace orv::test
