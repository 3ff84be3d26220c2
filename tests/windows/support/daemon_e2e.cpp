/*
 * Puts known colours on the screen, plays the user's drag, and waits for what a program leaves
 * behind: clipboard text and sound streams. The colour window lives on a thread with its own
 * message loop, which a posted WM_QUIT ends. SoundSinkWatch talks to a Unix shell job through
 * files that share one prefix: one says it is ready, one tells it to stop, and one holds the
 * events that are counted at the end.
 */
#include "support/daemon_e2e.h"

#include <chrono>
#include <set>

#include "base/file_io.h"
#include "base/system_text.h"
#include "support/clipboard.h"
#include "support/input.h"
#include "support/recorder_support.h"
#include "support/test_env.h"

namespace orv::test {

namespace {

LRESULT CALLBACK blocks_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        RECT left = client, right = client;
        // Both halves use the same edge, so an odd width leaves no gap: at 101 the left half is
        // columns 0 to 49 and the right 50 to 100.
        left.right = client.right / 2;
        right.left = client.right / 2;
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &left, red);
        FillRect(dc, &right, blue);
        DeleteObject(red);
        DeleteObject(blue);
        EndPaint(window, &ps);
        return 0;
    }
    // Nonzero says the background is done; the two halves painted above cover the whole client
    // area.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

ColourBlocksWindow::ColourBlocksWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, x, y, width, height, ready] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = blocks_proc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"OrvindaleTestColourBlocks";
        RegisterClassW(&window_class);
        thread_id_ = GetCurrentThreadId();
        window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                  L"OrvindaleTestColourBlocks", L"colour blocks", WS_POPUP | WS_VISIBLE, x, y,
                                  width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Set only after the thread id and window are stored, as the constructor reads both once
        // its wait ends. It is set for a failed creation too, so that case does not sit out the
        // timeout.
        SetEvent(ready);
        MSG message;
        while (window_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // A window can be destroyed only by the thread that created it, so this is done here and
        // not in the destructor.
        if (window_) DestroyWindow(window_);
    });
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
    if (window_) {
        UpdateWindow(window_);
        sync_with_window(window_);
    }
}

ColourBlocksWindow::~ColourBlocksWindow() {
    if (thread_id_) PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    if (thread_.joinable()) thread_.join();
}

void drag(int32_t from_x, int32_t from_y, int32_t to_x, int32_t to_y) {
    mouse_move(from_x, from_y);
    Sleep(50);
    mouse_down();
    Sleep(50);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps rounding from adding up, and the last step lands
        // exactly on the target: from 10 to 30 the first step gives 10 + 20 / 8 = 12 and the
        // eighth gives 30.
        mouse_move(from_x + (to_x - from_x) * i / steps, from_y + (to_y - from_y) * i / steps);
        Sleep(20);
    }
    Sleep(50);
    mouse_up();
}

std::string wait_for_clipboard_text(const std::string& prefix, std::chrono::milliseconds timeout) {
    // Starting from 0 lets the first poll read what the clipboard already holds, so earlier text
    // with the prefix is accepted as well.
    DWORD seen = 0;
    std::string text;
    const bool found = wait_until(
        [&] {
            const DWORD now = GetClipboardSequenceNumber();
            if (now == seen) return false;
            seen = now;
            text = read_clipboard_text();
            return text.rfind(prefix, 0) == 0;
        },
        timeout);
    return found ? text : std::string();
}

SoundSinkWatch::SoundSinkWatch() {
    base_ = unix_job_prefix("sink-watch");
    if (base_.empty()) return;
    // Ready once pactl reports a change of the sink that the script itself
    // makes (so no event of the test is missed); the watch ends when the stop
    // file appears (or after 60 seconds).
    const std::string file = base_ + ".txt";
    // `$!` is the process number of the pactl left running in the background; it is saved so that
    // the script's end can kill it.
    started_ = start_unix_shell(
        "pactl subscribe > " + file + " & echo $! > " + base_ + ".pid; for i in $(seq 100); do " +
        "pactl set-sink-mute test_sink 0; grep -q 'on sink #' " + file + " && break; sleep 0.1; " +
        "done; touch " + base_ + ".ready; for i in $(seq 600); do [ -e " + base_ +
        ".stop ] && break; sleep 0.1; done; kill $(cat " + base_ + ".pid); touch " + base_ + ".done");
    if (started_) {
        started_ = wait_until([&] { return path_exists(windows_path_of_unix(base_ + ".ready")); },
                              std::chrono::seconds(15));
    }
}

SoundSinkWatch::~SoundSinkWatch() {
    if (started_ && !stopped_) stop();
}

SoundSinkWatch::Seen SoundSinkWatch::stop() {
    // A second call gives the counts of the first without waiting again.
    if (!started_ || stopped_) return seen_;
    stopped_ = true;
    // Events arrive a little after the playback starts.
    Sleep(500);
    stop_unix_job(base_);
    const std::string events = read_text_file(windows_path_of_unix(base_ + ".txt"));
    std::set<std::string> opened, started;
    size_t at = 0;
    while (at < events.size()) {
        size_t end = events.find('\n', at);
        if (end == std::string::npos) end = events.size();
        const std::string line = events.substr(at, end - at);
        at = end + 1;
        const size_t hash = line.find("on sink-input #");
        if (hash == std::string::npos) continue;
        // The searched text is 15 characters long, so the rest of the line is the stream's number:
        // "Event 'change' on sink-input #42" gives "42".
        const std::string id = line.substr(hash + 15);
        if (line.rfind("Event 'new'", 0) == 0) opened.insert(id);
        // Sets count a stream once however often it changes: one 'new' and three 'change' events
        // for 42 give opened 1 and started 1.
        if (line.rfind("Event 'change'", 0) == 0) started.insert(id);
    }
    seen_.opened = static_cast<int>(opened.size());
    seen_.started = static_cast<int>(started.size());
    return seen_;
}

}  // namespace orv::test
