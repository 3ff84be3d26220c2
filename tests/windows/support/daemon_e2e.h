// What the end-to-end tests of the main program need besides the program
// itself: a window of known colours to capture, the user's drag, the
// clipboard, and a recording of the sound sink.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "support/clipboard.h"

namespace orv::test {

// A top-most borderless window on its own thread, left half pure red
// (255, 0, 0), right half pure blue (0, 0, 255), repainted whenever it is
// uncovered.
class ColourBlocksWindow {
public:
    ColourBlocksWindow(int32_t x, int32_t y, int32_t width, int32_t height);
    ~ColourBlocksWindow();
    ColourBlocksWindow(const ColourBlocksWindow&) = delete;
    ColourBlocksWindow& operator=(const ColourBlocksWindow&) = delete;
    bool ok() const { return window_ != nullptr; }
    HWND window() const { return window_; }

private:
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;
};

// Presses the left button at one point, moves in steps to the other and lets
// go there, waiting a little between steps as a hand would.
void drag(int32_t from_x, int32_t from_y, int32_t to_x, int32_t to_y);

// Waits for clipboard text that starts with `prefix` and gives it (empty
// when none came in time). The clipboard is opened only after its sequence
// number changed, so the program under test never finds it held open by
// this wait.
std::string wait_for_clipboard_text(const std::string& prefix, std::chrono::milliseconds timeout);

// Watches the test environment's sound server while it lives (pactl
// subscribe). The shutter click is too short to be recorded reliably from
// the sink under Wine (Wine closes the device as soon as the sound is queued,
// which under load can drop it), so what is checked is that a program opened
// streams on the sink: Wine opens none before a program first plays sound.
class SoundSinkWatch {
public:
    SoundSinkWatch();
    ~SoundSinkWatch();
    SoundSinkWatch(const SoundSinkWatch&) = delete;
    SoundSinkWatch& operator=(const SoundSinkWatch&) = delete;
    bool started() const { return started_; }
    // Stops watching; gives the number of sink streams that were opened and
    // the number of those that were also started (changed state).
    struct Seen {
        int opened = 0;
        int started = 0;
    };
    Seen stop();

private:
    std::string base_;
    bool started_ = false;
    bool stopped_ = false;
    Seen seen_;
};

}  // namespace orv::test
