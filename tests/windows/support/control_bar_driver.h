// Driving a recording control bar in the test process: one bar on its own
// thread with the globals set up as a recording does, and a pointer and
// keyboard that wait until the bar has handled each input.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "support/input.h"

namespace orv::test {

using BarThreadBody = void (*)(int32_t x, int32_t y) noexcept;

class Bar {
public:
    // `body` is the bar's thread body: the recorder's by default.
    Bar(int32_t x, int32_t y, BarThreadBody body = nullptr);
    ~Bar();
    Bar(const Bar&) = delete;
    Bar& operator=(const Bar&) = delete;

    HWND window() const { return window_; }
    DWORD thread_id() const { return thread_id_; }
    bool finished() const { return finished_.load(); }
    bool wait_finished() const;
    RECT rect() const;
    // A point of the bar in screen coordinates, from client coordinates.
    POINT at(int32_t x, int32_t y) const;

private:
    std::thread thread_;
    std::atomic<bool> finished_{false};
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;
};

// Moves the pointer and waits until the bar has handled the move.
class Pointer {
public:
    explicit Pointer(const Bar& bar) : bar_(bar), watch_(bar.thread_id()) {}
    bool ok() const { return watch_.ok(); }

    bool move_to(int32_t x, int32_t y);
    // Under Wine the X server's own motion events follow each injected move
    // and may come late, carrying an earlier position: the bar then handles
    // a move to where the pointer was before. Waits until the last move the
    // bar took is to this point, stepping off and back on when none comes.
    // Such a late event also puts the pointer itself back where it was.
    bool settle_at(int32_t x, int32_t y, bool step_first = true);
    // True when the last move the bar took was to this client point.
    bool last_move_at(int32_t x, int32_t y) const;
    bool click_at(int32_t x, int32_t y);
    bool press_key(WORD key);

private:
    bool send_move(POINT p);

    const Bar& bar_;
    MessageWatch watch_;
};

void park_pointer_away();

COLORREF screen_pixel(POINT p);
// True when some pixel of the status panel's text area has the colour.
bool status_panel_has_colour(const Bar& bar, COLORREF colour);

}  // namespace orv::test
