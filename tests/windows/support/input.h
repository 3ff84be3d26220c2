// Synthetic mouse and keyboard input for the GUI tests, sent with SendInput
// as a user's hardware input would arrive, plus ways to wait until a window
// has appeared and until a thread has handled the input it was sent.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace orv::test {

// The virtual desktop, read anew on every call.
struct VirtualDesktop {
    int32_t x, y, width, height;
};
VirtualDesktop virtual_desktop();

// Pointer moves to (x, y) in virtual-desktop screen coordinates (negative on
// monitors left of or above the primary one). Absolute over the whole virtual
// desktop, so every monitor is reachable.
bool mouse_move(int32_t x, int32_t y);

enum class MouseButton { Left, Right };
bool mouse_down(MouseButton button = MouseButton::Left);
bool mouse_up(MouseButton button = MouseButton::Left);

// A click at (x, y): the pointer moves there, and the press and the release
// each carry that position, so neither lands where the pointer was before.
bool click_at(int32_t x, int32_t y, MouseButton button = MouseButton::Left);

// Keys by virtual-key code. Keys of the extended set (PrintScreen, the arrows,
// Insert/Delete/Home/End/Page keys, right Ctrl and Alt, ...) are sent with
// KEYEVENTF_EXTENDEDKEY, which some receivers need to see them at all.
bool key_down(WORD virtual_key);
bool key_up(WORD virtual_key);
bool key_press(WORD virtual_key);  // down, then up
bool is_extended_key(WORD virtual_key);

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The first visible top-level window of the class (and title, when given) of
// any process, waiting up to `timeout`; null when none appeared.
HWND wait_for_visible_window(const wchar_t* class_name, const wchar_t* title = nullptr,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Waits until `window` is gone (destroyed, or never was).
bool wait_for_window_gone(HWND window, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Watches the messages one thread of this process takes from its queue. A
// window's handler reads the pointer when it runs, not when the input was
// sent, so a test that moves the mouse again before the handler ran would
// see its own later position used. Wait with `wait_taken` after each input:
// it returns once the thread has taken that many more messages of the kind
// and has gone back to its queue, that is, has finished handling them.
// One watch at a time per process.
class MessageWatch {
public:
    explicit MessageWatch(DWORD thread_id);
    ~MessageWatch();
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    bool ok() const { return hook_ != nullptr; }
    // Messages of this kind taken so far.
    uint32_t taken(UINT message) const;
    // The lParam of the last message of this kind taken.
    LPARAM last_lparam(UINT message) const;
    // Waits until at least `count` messages of this kind have been taken in
    // all, then until `window`'s thread is back in its message loop.
    bool wait_taken(UINT message, uint32_t count, HWND window,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    HHOOK hook_ = nullptr;
};

// Moves the pointer to the screen point and waits until the thread of
// `window` has taken one more move and handled it.
bool move_pointer_handled(const MessageWatch& watch, HWND window, POINT at);

// Under Wine the X server's own motion events follow each injected move and
// may come late, carrying an earlier position: the window then handles a
// move to where the pointer was before, and such an event also puts the
// pointer itself back there. True when the last move the thread of `window`
// took is to the screen point `at` and the thread has handled it.
bool last_move_at(const MessageWatch& watch, HWND window, POINT at);
// Waits until the last move the window took is to `at`, stepping to
// `neighbour` and back onto `at` when none comes (the first time only when
// `step_first`). A few tries.
bool settle_pointer_at(const MessageWatch& watch, HWND window, POINT at, POINT neighbour,
                       bool step_first = true);

// Returns once the thread of `window` has handled everything sent to it
// before: a sent message is served only when that thread is back in its
// message loop. False when the window is gone or does not answer in time.
bool sync_with_window(HWND window, std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace orv::test
