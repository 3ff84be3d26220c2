/*
 * Runs a control bar on its own thread and feeds it injected input, then waits for the messages
 * that input causes. Bar learns the window from the global handle that the bar's thread publishes.
 * Pointer turns client points into screen points through its Bar and asks a MessageWatch on that
 * thread what arrived; it keeps a reference, so the Bar must outlive it.
 */
#include "support/control_bar_driver.h"

#include <windows.h>

#include <chrono>

#include "video_recorder/control_bar.h"
#include "video_recorder/recorder_state.h"

namespace orv::test {

Bar::Bar(int32_t x, int32_t y, BarThreadBody body) {
    // These globals are shared by the whole process, so what an earlier bar left in them is reset
    // before the new thread starts.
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
    // The stop request must come first, because join waits until the body has returned.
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
    // A neighbour on the bar, so the step is a move the bar takes.
    const int32_t side = x > 0 ? x - 1 : x + 1;
    return settle_pointer_at(watch_, bar_.window(), bar_.at(x, y), bar_.at(side, y), step_first);
}

bool Pointer::last_move_at(int32_t x, int32_t y) const {
    return test::last_move_at(watch_, bar_.window(), bar_.at(x, y));
}

bool Pointer::send_move(POINT p) {
    return move_pointer_handled(watch_, bar_.window(), p);
}

bool Pointer::click_at(int32_t x, int32_t y) {
    if (!move_to(x, y)) return false;
    // Counted before the press, so an earlier button message cannot pass for this one.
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
    // Covers client x 257 to 362 and y 12 to 38 and stops at the first match. The pixels come from
    // the screen, so a window lying over the bar would be read instead.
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
