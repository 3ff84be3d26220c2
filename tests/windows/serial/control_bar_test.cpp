/*
 * Drives the real recording control bar window on the test display and checks its placement,
 * hover, clicks, stop handling and painted colours. Most tests park the pointer, start a Bar, then
 * move or click through a Pointer whose coordinates are relative to the bar, and read the outcome
 * from shared globals such as STOP_RECORDING and CONTROL_BAR_HOVER or from screen pixels. The bar
 * works on a thread of its own, so closing, leaving and repainting are waited for instead of read
 * at once. Those globals, the pointer and the sound switch file belong to the whole process or
 * desktop, so these tests cannot run side by side.
 */
#include "video_recorder/control_bar.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "base/system_text.h"
#include "support/control_bar_driver.h"
#include "support/input.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

std::wstring sound_switch_path() {
    return sibling_path(executable_path().value(), widen(SOUND_SWITCH_FILE_NAME));
}

// Keeps the sound switch file beside the test executable as it was.
class SoundSwitchFileGuard {
public:
    // A failed read leaves before_ without a value, which the destructor takes to mean that there
    // was no file. An empty file still gives a value, the empty string, and is written back as
    // such.
    SoundSwitchFileGuard() {
        if (Result<std::string> bytes = read_file(sound_switch_path())) before_ = *bytes;
    }
    // Runs on an early return from a failed ASSERT as well, so the file is put back however the
    // test ends.
    ~SoundSwitchFileGuard() {
        if (before_) {
            (void)write_file_atomically(sound_switch_path(), *before_);
        } else {
            DeleteFileW(sound_switch_path().c_str());
        }
    }

private:
    std::optional<std::string> before_;
};

using test::Bar;
using test::park_pointer_away;
using test::Pointer;
using test::screen_pixel;
using test::status_panel_has_colour;

// The first bar sits 54 pixels above its selection: 400 - 54 = 346. For the second, 20 - 54 would
// be above the screen, so the bar goes to 30, 10 pixels below the selection's top, and its left
// edge moves from 1800 to 1540 to fit the 1920 wide display.
TEST(ControlBarWindow, IsATopMostLayeredPopupPlacedAboveTheSelection) {
    park_pointer_away();
    struct Case {
        int32_t x, y;
        LONG left, top;
    };
    // The virtual desktop is the test display, 1920 by 1080.
    for (const Case c : {Case{300, 400, 300, 346}, Case{1800, 20, 1540, 30}}) {
        // A previous bar's hover must not carry over to a new one.
        CONTROL_BAR_HOVER.exchange(3);
        Bar bar(c.x, c.y);
        ASSERT_NE(bar.window(), nullptr);
        EXPECT_EQ(CONTROL_BAR_HOVER.load(), 0u);

        const RECT r = bar.rect();
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.right - r.left, CONTROL_BAR_WIDTH);
        EXPECT_EQ(r.bottom - r.top, CONTROL_BAR_HEIGHT);

        wchar_t text[64] = {};
        GetClassNameW(bar.window(), text, 64);
        EXPECT_STREQ(text, L"OrvindaleControlBar");
        GetWindowTextW(bar.window(), text, 64);
        EXPECT_STREQ(text, L"Orvindale Recording");

        const LONG_PTR ex_style = GetWindowLongPtrW(bar.window(), GWL_EXSTYLE);
        const LONG_PTR ex_wanted = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        // Only the wanted bits are compared, since the system may add style bits of its own.
        EXPECT_EQ(ex_style & ex_wanted, ex_wanted);
        const LONG_PTR style = GetWindowLongPtrW(bar.window(), GWL_STYLE);
        EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE);

        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(bar.window(), nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, 245);
        // Equality, not a mask: a colour key set beside the alpha would fail here.
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    }
}

// Hover 0 means that no element is under the pointer, and 1 to 4 are the elements from left to
// right. The expected list starts and ends with 0 and has a 0 between neighbours, so it also
// proves the gaps and both margins.
TEST(ControlBarHover, SweepFromLeftToRightAtAnyHeight) {
    park_pointer_away();
    Bar bar(400, 400);
    ASSERT_NE(bar.window(), nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());
    for (int32_t y : {0, 22, CONTROL_BAR_HEIGHT - 1}) {
        std::vector<uint32_t> seen;
        for (int32_t x = 0; x < CONTROL_BAR_WIDTH; ++x) {
            ASSERT_TRUE(pointer.move_to(x, y)) << x << "," << y;
            // Read first, then checked: if the last move is still the one to x, y after the read,
            // the value belongs to that position.
            uint32_t hover = CONTROL_BAR_HOVER.load();
            // A late move came in while reading: read again once it is over.
            while (!pointer.last_move_at(x, y)) {
                ASSERT_TRUE(pointer.settle_at(x, y)) << x << "," << y;
                hover = CONTROL_BAR_HOVER.load();
            }
            // Only changes are stored, so a hover that flickers inside one column adds entries and
            // fails the comparison.
            if (seen.empty() || seen.back() != hover) seen.push_back(hover);
        }
        EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 0, 2, 0, 3, 0, 4, 0})) << "height " << y;
    }

    // Leaving the bar clears the hover.
    ASSERT_TRUE(pointer.move_to(200, 20));
    // A hover that is not 0 is needed first, as the sweep ended on 0 and the clearing below would
    // otherwise prove nothing.
    EXPECT_EQ(CONTROL_BAR_HOVER.load(), 3u);
    park_pointer_away();
    EXPECT_TRUE(test::wait_until([] { return CONTROL_BAR_HOVER.load() == 0; }));
}

TEST(ControlBarButtons, SoundClicksWriteTheSwitchFileAndFlipTheFlag) {
    // Declared before the bar and so destroyed after it: the file is restored once the Bar object
    // is gone.
    SoundSwitchFileGuard keep_file;
    // With no file at the start, the text read after the first click can only come from that
    // click.
    DeleteFileW(sound_switch_path().c_str());
    park_pointer_away();
    Bar bar(400, 400);
    ASSERT_NE(bar.window(), nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());

    // The flag and the file are read straight after the click without polling, so click_at has to
    // return only once the bar has handled it.
    ASSERT_TRUE(pointer.click_at(40, 20));
    EXPECT_FALSE(SOUND_ON.load());
    Result<std::string> first = read_file(sound_switch_path());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "false");

    ASSERT_TRUE(pointer.click_at(7, 43));  // the column counts at any height
    EXPECT_TRUE(SOUND_ON.load());
    Result<std::string> second = read_file(sound_switch_path());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "true");
    EXPECT_FALSE(STOP_RECORDING.load());
}

TEST(ControlBarButtons, PauseFlipsTheFlagAndGapsAndStatusDoNothing) {
    park_pointer_away();
    Bar bar(400, 400);
    ASSERT_NE(bar.window(), nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());

    ASSERT_TRUE(pointer.click_at(130, 20));
    EXPECT_TRUE(RECORDING_PAUSED.load());
    ASSERT_TRUE(pointer.click_at(130, 20));
    EXPECT_FALSE(RECORDING_PAUSED.load());

    // Both flags are checked after each click, so two wrong toggles cannot cancel out. For
    // example, 85 lies between Sound and Pause, 175 between Pause and Stop, 253 between Stop and
    // the status panel, and 300 in the panel.
    for (int32_t x : {2, 85, 175, 253, 300, 367}) {
        ASSERT_TRUE(pointer.click_at(x, 20)) << x;
        EXPECT_FALSE(RECORDING_PAUSED.load()) << x;
        EXPECT_TRUE(SOUND_ON.load()) << x;
        EXPECT_FALSE(STOP_RECORDING.load()) << x;
    }

    // The clicks gave the bar the focus: P toggles the pause as the button.
    if (GetForegroundWindow() != bar.window()) SetForegroundWindow(bar.window());
    ASSERT_TRUE(pointer.press_key('P'));
    EXPECT_TRUE(RECORDING_PAUSED.load());
    ASSERT_TRUE(pointer.press_key('P'));
    EXPECT_FALSE(RECORDING_PAUSED.load());
    EXPECT_FALSE(bar.finished());
}

TEST(ControlBarStop, StopClickSetsTheFlagAndClosesTheBar) {
    park_pointer_away();
    Bar bar(400, 400);
    HWND window = bar.window();
    ASSERT_NE(window, nullptr);
    {
        Pointer pointer(bar);
        ASSERT_TRUE(pointer.ok());
        ASSERT_TRUE(pointer.click_at(200, 20));
    }
    EXPECT_TRUE(STOP_RECORDING.load());
    EXPECT_TRUE(bar.wait_finished());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CONTROL_BAR_HWND.load(), nullptr);
}

TEST(ControlBarStop, StopFromAnotherThreadClosesAWaitingBar) {
    park_pointer_away();
    Bar bar(400, 400);
    HWND window = bar.window();
    ASSERT_NE(window, nullptr);
    // Let the bar go idle in its wait for messages.
    ASSERT_TRUE(test::sync_with_window(window));
    // A bar still busy could notice the flag by itself, and the test would pass without any
    // wake-up.
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(bar.finished());

    std::thread([] { request_stop_recording(); }).join();
    // Without a wake-up the bar would wait for a message that never comes.
    EXPECT_TRUE(bar.wait_finished());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CONTROL_BAR_HWND.load(), nullptr);
}

TEST(ControlBarStop, ALateClosingBarLeavesTheNextBarsHandle) {
    park_pointer_away();
    Bar bar(400, 400);
    HWND window = bar.window();
    ASSERT_NE(window, nullptr);
    // The next recording's bar has already stored its handle when this one
    // finally closes.
    HWND next_bar = reinterpret_cast<HWND>(0x1234);
    CONTROL_BAR_HWND.exchange(next_bar);
    // request_stop_recording would wake the handle now stored, so this bar
    // is woken by hand.
    STOP_RECORDING.exchange(true);
    // WM_NULL does nothing itself but ends the wait for messages, after which the bar sees the
    // stop flag.
    PostMessageW(window, WM_NULL, 0, 0);
    ASSERT_TRUE(bar.wait_finished());
    // A closing bar may clear the global only while it holds its own handle. Clearing it
    // regardless would leave the next bar without a handle to wake on stop.
    EXPECT_EQ(CONTROL_BAR_HWND.load(), next_bar);
    // Takes the made-up handle out again so that no later code posts to it.
    CONTROL_BAR_HWND.exchange(nullptr);
}

TEST(ControlBarStop, StopBeforeTheBarStartsGivesNoLastingBar) {
    // Has to be set before the thread starts. A bar that cleared the flag or waited for a message
    // first would leave the join below hanging.
    STOP_RECORDING.exchange(true);
    std::thread bar([] { control_bar_thread(400, 400); });
    bar.join();  // returns by itself: the flag is tested before any wait
    EXPECT_EQ(CONTROL_BAR_HWND.load(), nullptr);
    EXPECT_EQ(FindWindowW(L"OrvindaleControlBar", nullptr), nullptr);
}

TEST(ControlBarPainting, HoveredStopButtonAndItsHintShowOnScreen) {
    park_pointer_away();
    Bar bar(400, 400);
    ASSERT_NE(bar.window(), nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());

    const auto painted = [&](COLORREF fill, COLORREF frame) {
        return test::wait_until(
            [&] {
                // One pixel of the fill and two opposite corners of the frame, so the button's
                // extent is checked along with its colours.
                return screen_pixel(bar.at(180, 7)) == fill && screen_pixel(bar.at(178, 5)) == frame &&
                       screen_pixel(bar.at(251, 38)) == frame;
            },
            3s);
    };
    EXPECT_TRUE(painted(RGB(0x7E, 0x1C, 0x1E), RGB(0xB8, 0x2D, 0x30))) << "normal Stop";
    EXPECT_TRUE(status_panel_has_colour(bar, RGB(0xFF, 0xFF, 0xFF))) << "countdown in white";

    ASSERT_TRUE(pointer.move_to(215, 30));
    EXPECT_TRUE(painted(RGB(0xB8, 0x28, 0x2B), RGB(0xFF, 0x41, 0x45))) << "hovered Stop";
    EXPECT_TRUE(status_panel_has_colour(bar, RGB(0xFF, 0x70, 0x70))) << "Finish & Save hint";
    // Elements that are not hovered keep their normal look.
    EXPECT_EQ(screen_pixel(bar.at(8, 7)), RGB(0x1A, 0x49, 0x1E));
    EXPECT_EQ(screen_pixel(bar.at(90, 7)), RGB(0x0E, 0x22, 0x3D));
    EXPECT_EQ(screen_pixel(bar.at(300, 6)), RGB(0x0D, 0x0F, 0x12));
    EXPECT_EQ(screen_pixel(bar.at(256, 5)), RGB(0x3A, 0x3A, 0x3A));
    EXPECT_EQ(screen_pixel(bar.at(0, 0)), RGB(0x3A, 0x3A, 0x3A));
    EXPECT_EQ(screen_pixel(bar.at(2, 2)), RGB(0x12, 0x14, 0x18));

    // Leaving brings the countdown back and the Stop button to normal.
    park_pointer_away();
    EXPECT_TRUE(painted(RGB(0x7E, 0x1C, 0x1E), RGB(0xB8, 0x2D, 0x30))) << "after leaving";
    // The panel's text is polled separately, as the button's pixels say nothing about it.
    EXPECT_TRUE(test::wait_until([&] { return status_panel_has_colour(bar, RGB(0xFF, 0xFF, 0xFF)); }, 3s));
}

TEST(ControlBarPainting, PauseClickShowsResumeAndPausedAtOnce) {
    park_pointer_away();
    Bar bar(400, 400);
    ASSERT_NE(bar.window(), nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());
    const auto pause_button_is = [&](COLORREF fill, COLORREF frame) {
        return test::wait_until(
            [&] { return screen_pixel(bar.at(90, 7)) == fill && screen_pixel(bar.at(88, 5)) == frame; }, 3s);
    };

    // The click leaves the pointer on the button, so Resume is first seen in its hovered colours
    // and in the normal ones only after parking.
    ASSERT_TRUE(pointer.click_at(100, 30));
    ASSERT_TRUE(RECORDING_PAUSED.load());
    EXPECT_TRUE(pause_button_is(RGB(0x9C, 0x60, 0x0E), RGB(0xFA, 0xA5, 0x21))) << "hovered Resume";
    EXPECT_TRUE(status_panel_has_colour(bar, RGB(0x70, 0xE0, 0xFF))) << "Resume (P) hint";

    park_pointer_away();
    EXPECT_TRUE(pause_button_is(RGB(0x70, 0x45, 0x0A), RGB(0xD1, 0x8B, 0x1B))) << "Resume";
    EXPECT_TRUE(test::wait_until([&] { return status_panel_has_colour(bar, RGB(0xFA, 0xA5, 0x21)); }, 3s))
        << "PAUSED in amber";
    // Checked once and only after amber has appeared. Before that repaint, the panel could still
    // show older content.
    EXPECT_FALSE(status_panel_has_colour(bar, RGB(0xFF, 0xFF, 0xFF))) << "no countdown";
}

}  // namespace
}  // namespace orv
