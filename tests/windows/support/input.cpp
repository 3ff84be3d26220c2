/*
 * Injects mouse and keyboard events through SendInput and then waits, by polling, for their
 * effects. Moves and clicks turn desktop pixels into the absolute scale, while keys go out as
 * virtual key plus scan code. A MessageWatch hooks one thread's queue, and its hook procedure
 * writes counts and lParams into process-wide atomics that the test reads. The pointer helpers
 * note the count, send a move, wait for the count to rise, then sync with the window, so the watch
 * has to be in place before the input.
 */
#include "support/input.h"

#include <windowsx.h>

#include <array>
#include <atomic>
#include <thread>

namespace orv::test {
namespace {

bool send(INPUT input) {
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

// Absolute coordinates span 0..65535 over the virtual desktop; the system
// maps a value v to the pixel floor(v * size / 65536). Rounding up here makes
// that floor land exactly on the wanted pixel.
LONG normalised(int32_t offset, int32_t size) {
    if (size <= 0) return 0;
    // For offset 100 and size 1920 this gives 3414, and 3414 * 1920 / 65536 floors to 100.
    // Rounding down would give 3413, which lands on pixel 99. The 64-bit product keeps large
    // offsets from overflowing.
    int64_t value = (static_cast<int64_t>(offset) * 65536 + size - 1) / size;
    if (value < 0) value = 0;
    if (value > 65535) value = 65535;
    return static_cast<LONG>(value);
}

bool send_key(WORD virtual_key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    // MapVirtualKeyW gives the scan code without its extended prefix, so the flag has to tell,
    // say, the Home key from 7 on the numeric pad.
    input.ki.dwFlags =
        (down ? 0 : KEYEVENTF_KEYUP) | (is_extended_key(virtual_key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return send(input);
}

bool send_button(MouseButton button, bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    if (button == MouseButton::Left) {
        input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    } else {
        input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    }
    return send(input);
}

struct FindRequest {
    const wchar_t* class_name;
    const wchar_t* title;
    HWND found = nullptr;
};

BOOL CALLBACK find_visible(HWND window, LPARAM param) {
    auto* request = reinterpret_cast<FindRequest*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t text[256];
    if (GetClassNameW(window, text, 256) == 0 || wcscmp(text, request->class_name) != 0) return TRUE;
    if (request->title) {
        GetWindowTextW(window, text, 256);
        if (wcscmp(text, request->title) != 0) return TRUE;
    }
    request->found = window;
    return FALSE;
}

// Counters of the watched thread's taken messages, by message number.
constexpr UINT WATCHED_MESSAGES = 0x400;
std::array<std::atomic<uint32_t>, WATCHED_MESSAGES> taken_counts;
std::array<std::atomic<LPARAM>, WATCHED_MESSAGES> last_lparams;
std::atomic<bool> watch_active{false};

LRESULT CALLBACK count_taken(int code, WPARAM wparam, LPARAM lparam) {
    // Peeks that leave the message in the queue come with PM_NOREMOVE and are skipped, or one
    // message could count twice.
    if (code == HC_ACTION && wparam == PM_REMOVE) {
        const auto* message = reinterpret_cast<const MSG*>(lparam);
        if (message->message < WATCHED_MESSAGES) {
            // Stored before the count goes up, so a reader that sees the new count finds this
            // lParam or a later one.
            last_lparams[message->message].store(message->lParam);
            taken_counts[message->message].fetch_add(1);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

VirtualDesktop virtual_desktop() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool mouse_move(int32_t x, int32_t y) {
    const VirtualDesktop desktop = virtual_desktop();
    INPUT input{};
    input.type = INPUT_MOUSE;
    // The origin can be negative: with the desktop starting at -1920, x = -100 becomes offset
    // 1820.
    input.mi.dx = normalised(x - desktop.x, desktop.width);
    input.mi.dy = normalised(y - desktop.y, desktop.height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return send(input);
}

bool click_at(int32_t x, int32_t y, MouseButton button) {
    if (!mouse_move(x, y)) return false;
    const VirtualDesktop desktop = virtual_desktop();
    for (bool down : {true, false}) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = normalised(x - desktop.x, desktop.width);
        input.mi.dy = normalised(y - desktop.y, desktop.height);
        const DWORD press = button == MouseButton::Left
                                ? (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP)
                                : (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | press;
        if (!send(input)) return false;
    }
    return true;
}

bool mouse_down(MouseButton button) {
    return send_button(button, true);
}
bool mouse_up(MouseButton button) {
    return send_button(button, false);
}

bool is_extended_key(WORD virtual_key) {
    switch (virtual_key) {
        case VK_SNAPSHOT:
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
        case VK_DIVIDE:
        case VK_NUMLOCK:
            return true;
        default:
            return false;
    }
}

bool key_down(WORD virtual_key) {
    return send_key(virtual_key, true);
}
bool key_up(WORD virtual_key) {
    return send_key(virtual_key, false);
}
bool key_press(WORD virtual_key) {
    return key_down(virtual_key) && key_up(virtual_key);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

HWND wait_for_visible_window(const wchar_t* class_name, const wchar_t* title,
                             std::chrono::milliseconds timeout) {
    FindRequest request{class_name, title};
    wait_until(
        [&] {
            EnumWindows(find_visible, reinterpret_cast<LPARAM>(&request));
            return request.found != nullptr;
        },
        timeout);
    return request.found;
}

bool wait_for_window_gone(HWND window, std::chrono::milliseconds timeout) {
    return wait_until([&] { return !IsWindow(window); }, timeout);
}

MessageWatch::MessageWatch(DWORD thread_id) {
    // The flag claims the shared counters. A second watch leaves here with hook_ null, so ok() is
    // false and its destructor leaves the running watch alone.
    if (watch_active.exchange(true)) return;  // another watch is running
    // Only the counts restart; last_lparams keep earlier values until a message of that kind is
    // taken.
    for (auto& count : taken_counts) count.store(0);
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, count_taken, nullptr, thread_id);
    if (!hook_) watch_active.store(false);
}

MessageWatch::~MessageWatch() {
    if (hook_) {
        // Unhook first: once the flag is free, another watch may zero the counters and install its
        // own hook.
        UnhookWindowsHookEx(hook_);
        watch_active.store(false);
    }
}

uint32_t MessageWatch::taken(UINT message) const {
    return message < WATCHED_MESSAGES ? taken_counts[message].load() : 0;
}

LPARAM MessageWatch::last_lparam(UINT message) const {
    return message < WATCHED_MESSAGES ? last_lparams[message].load() : 0;
}

bool MessageWatch::wait_taken(UINT message, uint32_t count, HWND window,
                              std::chrono::milliseconds timeout) const {
    // Each of the two waits gets the full timeout, so the call can take twice as long.
    if (!wait_until([&] { return taken(message) >= count; }, timeout)) return false;
    // The handler may have destroyed the window; then it has finished too.
    return sync_with_window(window, timeout) || !IsWindow(window);
}

bool move_pointer_handled(const MessageWatch& watch, HWND window, POINT at) {
    POINT now{};
    // A move onto the pointer's own position sends no message.
    if (GetCursorPos(&now) && now.x == at.x && now.y == at.y) return true;
    // Read before the move is sent; afterwards the thread might have taken it already, and the
    // wait would be for one more that may not come.
    const uint32_t before = watch.taken(WM_MOUSEMOVE);
    return mouse_move(at.x, at.y) && watch.wait_taken(WM_MOUSEMOVE, before + 1, window);
}

bool last_move_at(const MessageWatch& watch, HWND window, POINT at) {
    // WM_MOUSEMOVE carries client coordinates, so the screen point is converted first, in the
    // local copy.
    if (!ScreenToClient(window, &at)) return false;
    const LPARAM l = watch.last_lparam(WM_MOUSEMOVE);
    return GET_X_LPARAM(l) == at.x && GET_Y_LPARAM(l) == at.y && sync_with_window(window);
}

bool settle_pointer_at(const MessageWatch& watch, HWND window, POINT at, POINT neighbour, bool step_first) {
    // With step_first false the first round only waits; later rounds step away and back. Each
    // round polls for up to a second, and a failed move ends the whole attempt at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (step_first || attempt > 0) {
            if (!move_pointer_handled(watch, window, neighbour) || !move_pointer_handled(watch, window, at))
                return false;
        }
        if (wait_until([&] { return last_move_at(watch, window, at); }, std::chrono::seconds(1))) return true;
    }
    return false;
}

bool sync_with_window(HWND window, std::chrono::milliseconds timeout) {
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing in the receiver, so only the return value counts: zero for a timeout or
    // a failed send.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()),
                               &ignored) != 0;
}

}  // namespace orv::test
