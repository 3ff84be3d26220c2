#include "overlay/overlay.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "base/win_handle.h"
#include "overlay/toolbar.h"
#include "support/input.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::MessageWatch;

constexpr wchar_t OVERLAY_CLASS[] = L"OrvindaleOverlayClass";

// Kind and rectangle as a tuple, which gtest compares and prints.
std::tuple<uint32_t, int32_t, int32_t, int32_t, int32_t> fields(const OverlayResult& r) {
    return {static_cast<uint32_t>(r.kind), r.x, r.y, r.width, r.height};
}

OverlayResult cancelled() {
    return {};
}

HCURSOR current_cursor() {
    CURSORINFO info{sizeof(info)};
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

// Runs overlays one after another on one thread of its own, as a program's
// thread would, and drives them with real input from the test's thread.
class OverlayThread {
public:
    explicit OverlayThread(std::vector<CaptureMode> modes) : modes_(std::move(modes)) {
        thread_ = std::thread([this] {
            for (CaptureMode mode : modes_) {
                OverlayResult result = run_overlay(mode);
                // A quit left pending here would end the caller's own loop.
                MSG quit;
                std::optional<WPARAM> quit_code;
                if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) quit_code = quit.wParam;
                std::lock_guard lock(mutex_);
                results_.push_back(result);
                quit_codes_.push_back(quit_code);
                changed_.notify_all();
            }
        });
    }

    ~OverlayThread() {
        // A failed test must not leave the overlay up or the thread blocked.
        test::mouse_up();
        while (true) {
            {
                std::unique_lock lock(mutex_);
                if (results_.size() == modes_.size()) break;
            }
            if (HWND window = FindWindowW(OVERLAY_CLASS, nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
            std::this_thread::sleep_for(10ms);
        }
        thread_.join();
    }

    // Waits for the next overlay window to appear and starts watching its
    // thread's messages.
    HWND wait_window() {
        window_ = test::wait_for_visible_window(OVERLAY_CLASS, L"Orvindale Overlay");
        if (window_ && !watch_) watch_.emplace(GetWindowThreadProcessId(window_, nullptr));
        if (window_ && !settle_pointer()) return nullptr;
        return window_;
    }
    HWND window() const { return window_; }

    // Each input step returns once the overlay has handled it: the handlers
    // read the pointer when they run.
    bool move(int32_t x, int32_t y) {
        // Already there: no move message comes, and none is needed.
        return test::move_pointer_handled(*watch_, window_, {x, y});
    }
    bool down() {
        const uint32_t before = watch_->taken(WM_LBUTTONDOWN);
        return test::mouse_down() && watch_->wait_taken(WM_LBUTTONDOWN, before + 1, window_);
    }
    bool up() {
        const uint32_t before = watch_->taken(WM_LBUTTONUP);
        return test::mouse_up() && watch_->wait_taken(WM_LBUTTONUP, before + 1, window_);
    }
    bool key(WORD virtual_key) {
        const uint32_t before = watch_->taken(WM_KEYDOWN);
        return test::key_press(virtual_key) && watch_->wait_taken(WM_KEYDOWN, before + 1, window_);
    }
    bool drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return move(x0, y0) && down() && move(x1, y1) && up();
    }
    bool click(int32_t x, int32_t y) { return move(x, y) && down() && up(); }
    // A press that closes the overlay: no button-up reaches it afterwards.
    bool press_closing(int32_t x, int32_t y) {
        const bool pressed = move(x, y) && down();
        test::mouse_up();
        return pressed;
    }

    // The result of run number `index` (from 0), once that run has ended.
    std::optional<OverlayResult> result(size_t index, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return results_.size() > index; })) return std::nullopt;
        return results_[index];
    }
    // The quit message pending on the thread after run `index`, if any.
    std::optional<WPARAM> quit_after(size_t index) {
        std::lock_guard lock(mutex_);
        return quit_codes_.at(index);
    }
    DWORD thread_id() const { return GetWindowThreadProcessId(window_, nullptr); }

    // The cursor is chosen just before a move is handled, from the hover
    // the move before left. Gives the cursor shown once the pointer came
    // from `from` to `to` in two handled moves with no other move between
    // or after (a late one of the X server, see test::settle_pointer_at,
    // would have moved the pointer back and chosen anew); waits a moment for
    // `expected` to show.
    std::optional<HCURSOR> cursor_on_arrival(POINT from, POINT to, HCURSOR expected) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!test::settle_pointer_at(*watch_, window_, from, to)) return std::nullopt;
            const uint32_t before = watch_->taken(WM_MOUSEMOVE);
            if (!move(to.x, to.y)) return std::nullopt;
            const auto clean = [&] {
                return watch_->taken(WM_MOUSEMOVE) == before + 1 && test::last_move_at(*watch_, window_, to);
            };
            if (!clean()) continue;
            HCURSOR shown = nullptr;
            test::wait_until(
                [&] {
                    shown = current_cursor();
                    return shown == expected;
                },
                1s);
            if (clean()) return shown;
        }
        return std::nullopt;
    }
    bool finished(size_t index) {
        std::lock_guard lock(mutex_);
        return results_.size() > index;
    }

private:
    // Under Wine a newly shown window can still get a pointer event from the
    // X server that carries the pointer's earlier place, and that resets the
    // cursor behind a later SendInput. Park the pointer in a corner until it
    // stays there, before the test's own input starts.
    bool settle_pointer() {
        const auto d = test::virtual_desktop();
        const POINT park{d.x + 3, d.y + 3};
        return test::wait_until(
            [&] {
                POINT at{};
                if (!GetCursorPos(&at) || at.x != park.x || at.y != park.y) {
                    test::mouse_move(park.x, park.y);
                    return false;
                }
                const uint32_t before = watch_->taken(WM_MOUSEMOVE);
                std::this_thread::sleep_for(100ms);
                return GetCursorPos(&at) && at.x == park.x && at.y == park.y &&
                       watch_->taken(WM_MOUSEMOVE) == before;
            },
            3s);
    }

    std::vector<CaptureMode> modes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<OverlayResult> results_;
    std::vector<std::optional<WPARAM>> quit_codes_;
    std::thread thread_;
    HWND window_ = nullptr;
    std::optional<MessageWatch> watch_;
};

// Points of the tests are offsets from the virtual desktop's top-left corner,
// so they also hold on desktops that start at negative coordinates.
struct Origin {
    int32_t x, y;
};
Origin origin() {
    const auto desktop = test::virtual_desktop();
    return {desktop.x, desktop.y};
}

ToolbarRect toolbar_for(const OverlayResult& selection) {
    const auto d = test::virtual_desktop();
    return toolbar_rect(selection.x, selection.y, selection.width, selection.height, d.x, d.y, d.width,
                        d.height);
}

TEST(OverlayInput, PointerLandsOnTheExactPixel) {
    // Everything else depends on the absolute scaling landing on the pixel.
    const auto d = test::virtual_desktop();
    const POINT targets[] = {{d.x, d.y},
                             {d.x + 1, d.y + 1},
                             {d.x + 100, d.y + 200},
                             {d.x + 333, d.y + 777 % d.height},
                             {d.x + d.width - 1, d.y + d.height - 1}};
    for (const POINT& target : targets) {
        ASSERT_TRUE(test::mouse_move(target.x, target.y));
        POINT at{};
        ASSERT_TRUE(
            test::wait_until([&] { return GetCursorPos(&at) && at.x == target.x && at.y == target.y; }, 2s))
            << "wanted " << target.x << "," << target.y << " got " << at.x << "," << at.y;
    }
}

struct DragCase {
    const char* name;
    CaptureMode mode;
    int32_t x0, y0, x1, y1;  // offsets from the desktop's corner
    OverlayAction kind;
    int32_t x, y, width, height;
};

class OverlayDrag : public testing::TestWithParam<DragCase> {};

TEST_P(OverlayDrag, GivesTheRectangle) {
    const DragCase& c = GetParam();
    const Origin o = origin();
    OverlayThread overlay({c.mode});
    ASSERT_TRUE(overlay.wait_window());
    ASSERT_TRUE(overlay.drag(o.x + c.x0, o.y + c.y0, o.x + c.x1, o.y + c.y1));
    if (c.mode == CaptureMode::Choose) {
        // The selection waits for a choice; Enter takes Snap.
        EXPECT_FALSE(overlay.finished(0));
        ASSERT_TRUE(overlay.key(VK_RETURN));
    }
    const auto result = overlay.result(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(fields(*result), fields(OverlayResult{c.kind, o.x + c.x, o.y + c.y, c.width, c.height}));
    EXPECT_TRUE(test::wait_for_window_gone(overlay.window()));
}

INSTANTIATE_TEST_SUITE_P(Modes, OverlayDrag,
                         testing::Values(
                             // The end point's own column and row are outside the rectangle.
                             DragCase{"screenshot_forward", CaptureMode::Screenshot, 100, 150, 200, 230,
                                      OverlayAction::Screenshot, 100, 150, 100, 80},
                             DragCase{"screenshot_backward", CaptureMode::Screenshot, 200, 230, 100, 150,
                                      OverlayAction::Screenshot, 100, 150, 100, 80},
                             DragCase{"screenshot_up_right", CaptureMode::Screenshot, 100, 230, 200, 150,
                                      OverlayAction::Screenshot, 100, 150, 100, 80},
                             DragCase{"screenshot_exactly_5_by_5", CaptureMode::Screenshot, 300, 300, 305,
                                      305, OverlayAction::Screenshot, 300, 300, 5, 5},
                             DragCase{"video_forward", CaptureMode::Video, 10, 20, 650, 500,
                                      OverlayAction::Video, 10, 20, 640, 480},
                             DragCase{"video_backward", CaptureMode::Video, 650, 500, 10, 20,
                                      OverlayAction::Video, 10, 20, 640, 480},
                             DragCase{"video_exactly_5_by_5", CaptureMode::Video, 305, 305, 300, 300,
                                      OverlayAction::Video, 300, 300, 5, 5},
                             DragCase{"choose_forward", CaptureMode::Choose, 400, 300, 600, 400,
                                      OverlayAction::Screenshot, 400, 300, 200, 100},
                             DragCase{"choose_backward", CaptureMode::Choose, 600, 400, 400, 300,
                                      OverlayAction::Screenshot, 400, 300, 200, 100},
                             DragCase{"choose_exactly_5_by_5", CaptureMode::Choose, 50, 60, 55, 65,
                                      OverlayAction::Screenshot, 50, 60, 5, 5}),
                         [](const testing::TestParamInfo<DragCase>& info) {
                             return std::string(info.param.name);
                         });

std::string mode_name(const testing::TestParamInfo<CaptureMode>& info) {
    static const char* const names[] = {"choose", "screenshot", "video"};
    return names[static_cast<int>(info.param)];
}

class OverlaySmallDrag : public testing::TestWithParam<CaptureMode> {};

TEST_P(OverlaySmallDrag, SelectsNothingAndStaysOpen) {
    const Origin o = origin();
    OverlayThread overlay({GetParam()});
    ASSERT_TRUE(overlay.wait_window());
    ASSERT_TRUE(overlay.click(o.x + 100, o.y + 100));                       // no movement
    ASSERT_TRUE(overlay.drag(o.x + 100, o.y + 100, o.x + 104, o.y + 105));  // 4 by 5
    ASSERT_TRUE(overlay.drag(o.x + 100, o.y + 100, o.x + 105, o.y + 96));   // 5 by 4
    // Nothing is selected: Enter has nothing to take, in any mode.
    ASSERT_TRUE(overlay.key(VK_RETURN));
    EXPECT_FALSE(overlay.finished(0));
    EXPECT_TRUE(IsWindowVisible(overlay.window()));
    // The next drag that is big enough still counts.
    ASSERT_TRUE(overlay.drag(o.x + 20, o.y + 30, o.x + 80, o.y + 90));
    if (GetParam() == CaptureMode::Choose) ASSERT_TRUE(overlay.key(VK_RETURN));
    const auto result = overlay.result(0);
    ASSERT_TRUE(result);
    const OverlayAction kind =
        GetParam() == CaptureMode::Video ? OverlayAction::Video : OverlayAction::Screenshot;
    EXPECT_EQ(fields(*result), fields(OverlayResult{kind, o.x + 20, o.y + 30, 60, 60}));
}

INSTANTIATE_TEST_SUITE_P(Modes, OverlaySmallDrag,
                         testing::Values(CaptureMode::Choose, CaptureMode::Screenshot, CaptureMode::Video),
                         mode_name);

struct ButtonCase {
    const char* name;
    int32_t dx, dy;  // from the toolbar's top-left corner
    OverlayAction kind;
};

class OverlayToolbarPress : public testing::TestWithParam<ButtonCase> {};

TEST_P(OverlayToolbarPress, ChoosesTheButtonOfTheZone) {
    const ButtonCase& c = GetParam();
    const Origin o = origin();
    const OverlayResult selection{OverlayAction::Screenshot, o.x + 400, o.y + 300, 200, 100};
    const ToolbarRect toolbar = toolbar_for(selection);
    OverlayThread overlay({CaptureMode::Choose});
    ASSERT_TRUE(overlay.wait_window());
    ASSERT_TRUE(overlay.drag(selection.x, selection.y, selection.x + 200, selection.y + 100));
    ASSERT_TRUE(overlay.press_closing(toolbar.left + c.dx, toolbar.top + c.dy));
    const auto result = overlay.result(0);
    ASSERT_TRUE(result);
    if (c.kind == OverlayAction::Cancelled) {
        EXPECT_EQ(result->kind, OverlayAction::Cancelled);
    } else {
        EXPECT_EQ(fields(*result), fields(OverlayResult{c.kind, selection.x, selection.y, 200, 100}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, OverlayToolbarPress,
    testing::Values(ButtonCase{"corner_margin_is_snap", 0, 0, OverlayAction::Screenshot},
                    ButtonCase{"gap_right_of_snap", 87, 20, OverlayAction::Screenshot},
                    ButtonCase{"first_video_column", 90, 20, OverlayAction::Video},
                    ButtonCase{"gap_right_of_video_bottom_margin", 178, 38, OverlayAction::Video},
                    ButtonCase{"first_cancel_column", 180, 20, OverlayAction::Cancelled},
                    ButtonCase{"far_corner_one_past_painted", 260, 40, OverlayAction::Cancelled}),
    [](const testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST(OverlayChoose, PressOffTheToolbarStartsANewDrag) {
    const Origin o = origin();
    OverlayThread overlay({CaptureMode::Choose});
    ASSERT_TRUE(overlay.wait_window());
    ASSERT_TRUE(overlay.drag(o.x + 400, o.y + 300, o.x + 600, o.y + 400));
    const ToolbarRect toolbar = toolbar_for({OverlayAction::Screenshot, o.x + 400, o.y + 300, 200, 100});
    // Just right of the toolbar: a press that drops the selection; released
    // at once it leaves nothing selected, so Enter does nothing.
    ASSERT_TRUE(overlay.click(toolbar.right + 1, toolbar.top + 20));
    ASSERT_TRUE(overlay.key(VK_RETURN));
    EXPECT_FALSE(overlay.finished(0));
    // A press below the toolbar starts a drag from that very point.
    ASSERT_TRUE(overlay.drag(o.x + 500, toolbar.bottom + 1, o.x + 450, toolbar.bottom + 60));
    ASSERT_TRUE(overlay.key(VK_RETURN));
    const auto result = overlay.result(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(fields(*result),
              fields(OverlayResult{OverlayAction::Screenshot, o.x + 450, toolbar.bottom + 1, 50, 59}));
}

TEST(OverlayChoose, ArrowCursorOnTheWholeToolbarCrossElsewhere) {
    const Origin o = origin();
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
    OverlayThread overlay({CaptureMode::Choose});
    ASSERT_TRUE(overlay.wait_window());
    ASSERT_TRUE(overlay.move(o.x + 700, o.y + 500));
    test::wait_until([&] { return current_cursor() == cross; }, 2s);
    EXPECT_EQ(current_cursor(), cross);
    ASSERT_TRUE(overlay.drag(o.x + 400, o.y + 300, o.x + 600, o.y + 400));
    const ToolbarRect toolbar = toolbar_for({OverlayAction::Screenshot, o.x + 400, o.y + 300, 200, 100});
    struct Case {
        int32_t dx, dy;
        int32_t before_dx;  // a neighbour on the same side of the toolbar's edge
        bool on_toolbar;
    };
    const Case cases[] = {
        {1, 1, 2, true},       {87, 20, 88, true},    {260, 40, 259, true},
        {130, 41, 131, false}, {261, 20, 262, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
        // The cursor comes from the hover the move before left: that of the
        // neighbour, which is on the same side of the toolbar's edge.
        const HCURSOR wanted = c.on_toolbar ? arrow : cross;
        const auto shown = overlay.cursor_on_arrival({toolbar.left + c.before_dx, toolbar.top + c.dy},
                                                     {toolbar.left + c.dx, toolbar.top + c.dy}, wanted);
        ASSERT_TRUE(shown) << "the pointer did not settle";
        EXPECT_EQ(*shown, wanted) << "arrow " << arrow << " cross " << cross;
    }
    ASSERT_TRUE(overlay.key(VK_ESCAPE));
    ASSERT_TRUE(overlay.result(0));
}

enum class Stage { Idle, Dragging, Selected };

std::string stage_name(const testing::TestParamInfo<Stage>& info) {
    static const char* const names[] = {"idle", "dragging", "selected"};
    return names[static_cast<int>(info.param)];
}

class OverlayEscape : public testing::TestWithParam<Stage> {};

TEST_P(OverlayEscape, Cancels) {
    const Origin o = origin();
    OverlayThread overlay({CaptureMode::Choose});
    ASSERT_TRUE(overlay.wait_window());
    if (GetParam() == Stage::Dragging) {
        ASSERT_TRUE(overlay.move(o.x + 100, o.y + 100) && overlay.down() &&
                    overlay.move(o.x + 300, o.y + 300));
    } else if (GetParam() == Stage::Selected) {
        ASSERT_TRUE(overlay.drag(o.x + 100, o.y + 100, o.x + 300, o.y + 300));
    }
    ASSERT_TRUE(overlay.key(VK_ESCAPE));
    const auto result = overlay.result(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, OverlayAction::Cancelled);
}

INSTANTIATE_TEST_SUITE_P(States, OverlayEscape,
                         testing::Values(Stage::Idle, Stage::Dragging, Stage::Selected), stage_name);

TEST(OverlayRuns, SecondRunOnOneThreadStartsClean) {
    const Origin o = origin();
    // The first run ends with a chosen Video selection; the second must start
    // with nothing selected and no result: Enter does nothing there, and
    // Escape gives Cancelled.
    OverlayThread overlay({CaptureMode::Choose, CaptureMode::Choose});
    ASSERT_TRUE(overlay.wait_window());
    const HWND first = overlay.window();
    const OverlayResult selection{OverlayAction::Video, o.x + 400, o.y + 300, 200, 100};
    ASSERT_TRUE(overlay.drag(selection.x, selection.y, selection.x + 200, selection.y + 100));
    const ToolbarRect toolbar = toolbar_for(selection);
    ASSERT_TRUE(overlay.press_closing(toolbar.left + 130, toolbar.top + 20));
    const auto first_result = overlay.result(0);
    ASSERT_TRUE(first_result);
    EXPECT_EQ(fields(*first_result), fields(selection));

    ASSERT_TRUE(test::wait_for_window_gone(first));
    ASSERT_TRUE(overlay.wait_window());
    ASSERT_TRUE(overlay.key(VK_RETURN));
    EXPECT_FALSE(overlay.finished(1));
    ASSERT_TRUE(overlay.key(VK_ESCAPE));
    const auto second_result = overlay.result(1);
    ASSERT_TRUE(second_result);
    EXPECT_EQ(fields(*second_result), fields(cancelled()));
}

TEST(OverlayRuns, SystemCloseCancels) {
    OverlayThread overlay({CaptureMode::Screenshot});
    ASSERT_TRUE(overlay.wait_window());
    PostMessageW(overlay.window(), WM_CLOSE, 0, 0);
    const auto result = overlay.result(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, OverlayAction::Cancelled);
    // The overlay's own quit ended its own loop and nothing more.
    EXPECT_FALSE(overlay.quit_after(0));
}

TEST(OverlayRuns, QuitForAnOuterLoopClosesTheOverlayAndIsPassedOn) {
    // As when another window of the thread, served inside the overlay's loop,
    // ends the program's own loop.
    OverlayThread overlay({CaptureMode::Choose});
    ASSERT_TRUE(overlay.wait_window());
    ASSERT_TRUE(PostThreadMessageW(overlay.thread_id(), WM_QUIT, 7, 0));
    const auto result = overlay.result(0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, OverlayAction::Cancelled);
    EXPECT_FALSE(IsWindow(overlay.window()));
    EXPECT_EQ(overlay.quit_after(0), std::optional<WPARAM>(7));
}

// The screen's pixels as 0xRRGGBB, read through GDI as a capture would.
class ScreenGrab {
public:
    ScreenGrab(int32_t x, int32_t y, int32_t width, int32_t height) : x_(x), y_(y), width_(width) {
        WindowDc screen(nullptr);
        UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        void* bits = nullptr;
        UniqueBitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap) return;
        {
            SelectScope selected(memory.get(), bitmap.get());
            if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), x, y, SRCCOPY)) return;
        }
        GdiFlush();
        const auto* words = static_cast<const uint32_t*>(bits);
        pixels_.assign(words, words + static_cast<size_t>(width) * height);
    }
    // Screen coordinates.
    uint32_t at(int32_t x, int32_t y) const {
        return pixels_[static_cast<size_t>(y - y_) * width_ + (x - x_)] & 0xFFFFFF;
    }
    bool ok() const { return !pixels_.empty(); }

private:
    int32_t x_, y_, width_;
    std::vector<uint32_t> pixels_;
};

TEST(OverlayPaint, ShowsTheCyanFrameAndTheToolbarColours) {
    const auto d = test::virtual_desktop();
    const Origin o{d.x, d.y};
    OverlayThread overlay({CaptureMode::Choose});
    ASSERT_TRUE(overlay.wait_window());
    const int32_t sx = o.x + 400, sy = o.y + 300, sw = 200, sh = 100;
    ASSERT_TRUE(overlay.drag(sx, sy, sx + sw, sy + sh));
    const ToolbarRect toolbar = toolbar_for({OverlayAction::Screenshot, sx, sy, sw, sh});
    // Hover over Video, in its lower right corner, away from the pixels read.
    ASSERT_TRUE(overlay.move(toolbar.left + 170, toolbar.top + 33));

    const auto grab = [&] { return ScreenGrab(d.x, d.y, d.width, d.height); };
    // The repaint comes after the queued input: wait for its pixels.
    const auto video_fill = [&](const ScreenGrab& g) {
        return g.ok() && g.at(toolbar.left + 92, toolbar.top + 7) == 0x9C600E;
    };
    ASSERT_TRUE(test::wait_until([&] { return video_fill(grab()); }, 3s));
    const ScreenGrab screen = grab();
    ASSERT_TRUE(screen.ok());

    struct Expect {
        const char* what;
        int32_t x, y;
        uint32_t rgb;
    };
    const int32_t mid_y = sy + sh / 2, mid_x = sx + sw / 2;
    const int32_t L = toolbar.left, T = toolbar.top;
    const Expect expected[] = {
        // Across the left edge: black, two cyan, black; the dimmed desktop
        // outside and the (not cleared) selection inside are black too.
        {"outside left", sx - 5, mid_y, 0x000000},
        {"black line left", sx - 1, mid_y, 0x000000},
        {"cyan left outer", sx, mid_y, 0x00FFFF},
        {"cyan left inner", sx + 1, mid_y, 0x00FFFF},
        {"black line inside left", sx + 2, mid_y, 0x000000},
        {"inside", mid_x, mid_y, 0x000000},
        // The right edge: the last column of the selection is sx + sw - 1.
        {"black line inside right", sx + sw - 3, mid_y, 0x000000},
        {"cyan right inner", sx + sw - 2, mid_y, 0x00FFFF},
        {"cyan right outer", sx + sw - 1, mid_y, 0x00FFFF},
        {"black line right", sx + sw, mid_y, 0x000000},
        {"cyan top", mid_x, sy, 0x00FFFF},
        {"cyan top inner", mid_x, sy + 1, 0x00FFFF},
        {"cyan bottom", mid_x, sy + sh - 1, 0x00FFFF},
        {"black below", mid_x, sy + sh, 0x000000},
        // The toolbar: frame, fill and the buttons, Video hovered.
        {"toolbar frame", L, T + 20, 0x3A3A3A},
        {"toolbar frame bottom", L + 120, T + 39, 0x3A3A3A},
        {"toolbar fill", L + 2, T + 20, 0x121418},
        {"toolbar fill in gap", L + 87, T + 20, 0x121418},
        {"outside toolbar", L + 100, T + 40, 0x000000},
        {"snap frame", L + 5, T + 20, 0x29A832},
        {"snap fill", L + 7, T + 7, 0x1A491E},
        {"video frame hovered", L + 90, T + 20, 0xFAA521},
        {"video fill hovered", L + 92, T + 7, 0x9C600E},
        {"cancel frame", L + 254, T + 20, 0xB82D30},
        {"cancel fill", L + 182, T + 7, 0x7E1C1E},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(screen.at(e.x, e.y), e.rgb) << e.what << std::hex << " got 0x" << screen.at(e.x, e.y);
    }

    // Moving to Cancel moves the highlight.
    ASSERT_TRUE(overlay.move(toolbar.left + 250, toolbar.top + 33));
    ASSERT_TRUE(test::wait_until(
        [&] {
            const ScreenGrab g = grab();
            return g.ok() && g.at(L + 182, T + 7) == 0xB8282B;
        },
        3s));
    const ScreenGrab after = grab();
    EXPECT_EQ(after.at(L + 92, T + 7), 0x70450Au);
    EXPECT_EQ(after.at(L + 254, T + 20), 0xFF4145u);
    ASSERT_TRUE(overlay.key(VK_ESCAPE));
    ASSERT_TRUE(overlay.result(0));
}

}  // namespace
}  // namespace orv
