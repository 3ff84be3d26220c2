// Screen capture of known screen content: the X root window painted a known
// colour (xsetroot, a Linux program started from Wine) and top-most popup
// windows of solid colours at known places. PNGs are read back with
// stb_image, a decoder this project did not write.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <set>
#include <thread>

#include "base/win_handle.h"
#include "capture.h"
#include "settings.h"
#include "stb/stb_image.h"
#include "support/input.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb ROOT{0x33, 0x66, 0x99};

// Paints the X root window; Wine starts Linux programs by their Z: path.
bool paint_root(Rgb colour) {
    wchar_t command[96];
    std::swprintf(command, 96, L"Z:\\usr\\bin\\xsetroot -solid #%02x%02x%02x", colour.r, colour.g, colour.b);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    UniqueHandleNull process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), 10000);
    return true;
}

// A top-most popup that fills itself with one colour, or with a ramp of
// distinct colours (one per column) when `ramp` is set.
class ColourWindow {
public:
    ColourWindow(RECT rect, Rgb colour, bool ramp = false) : colour_(colour), ramp_(ramp) {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &ColourWindow::proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"OrvindaleCaptureTestWindow";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"OrvindaleCaptureTestWindow", L"",
                                  WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        UpdateWindow(window_);
    }
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;
    ~ColourWindow() {
        if (window_) DestroyWindow(window_);
    }
    HWND get() const { return window_; }

    // The colour the window shows at column `dx` of its client area.
    Rgb at(int dx) const {
        if (!ramp_) return colour_;
        return Rgb{uint8_t(dx * 7), uint8_t(255 - dx * 3), uint8_t(dx * 13 + 40)};
    }

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<ColourWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_ERASEBKGND) return 1;
        if (message == WM_PAINT && self) {
            PaintScope paint(window);
            RECT client;
            GetClientRect(window, &client);
            const int columns = self->ramp_ ? client.right : 1;
            for (int x = 0; x < columns; ++x) {
                const Rgb c = self->at(x);
                UniqueBrush brush(CreateSolidBrush(RGB(c.r, c.g, c.b)));
                RECT strip = self->ramp_ ? RECT{x, 0, x + 1, client.bottom} : client;
                FillRect(paint.dc(), &strip, brush.get());
            }
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    Rgb colour_;
    bool ramp_;
    HWND window_ = nullptr;
};

void pump_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(5ms);
    }
}

// The known layout: the root colour with three windows over it.
struct Scene {
    ColourWindow red{{100, 100, 300, 250}, {255, 0, 0}};
    ColourWindow green{{420, 130, 471, 191}, {0, 200, 40}};
    ColourWindow ramp{{600, 300, 900, 420}, {}, true};

    struct Placed {
        const ColourWindow* window;
        RECT rect;
    };
    std::vector<Placed> placed() const {
        return {{&red, {100, 100, 300, 250}}, {&green, {420, 130, 471, 191}}, {&ramp, {600, 300, 900, 420}}};
    }

    Rgb expected_at(int x, int y) const {
        for (const Placed& p : placed())
            if (x >= p.rect.left && x < p.rect.right && y >= p.rect.top && y < p.rect.bottom)
                return p.window->at(x - p.rect.left);
        return ROOT;
    }
    std::vector<uint8_t> expected(int x, int y, int w, int h) const {
        std::vector<uint8_t> out;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const Rgb c = expected_at(x + col, y + row);
                out.insert(out.end(), {c.r, c.g, c.b, 255});
            }
        return out;
    }
};

class ScreenCapture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(paint_root(ROOT)); }

    void SetUp() override {
        scene_ = std::make_unique<Scene>();
        // Wait until the screen shows the whole scene.
        const bool shown = test::wait_until([&] {
            pump_for(20ms);
            auto shot = capture_region(60, 80, 940, 420);
            return shot && shot->pixels == scene_->expected(60, 80, 940, 420);
        });
        ASSERT_TRUE(shown) << "the test scene never appeared on the screen";
    }

    std::unique_ptr<Scene> scene_;
};

TEST_F(ScreenCapture, RegionsGiveExactlyTheScreensRgbaBytes) {
    struct Case {
        const char* name;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"one pixel of red", 150, 120, 1, 1},
        {"inside the red window", 120, 130, 37, 11},
        {"root only", 1500, 800, 64, 48},
        {"across the red window's corner", 90, 95, 31, 17},
        {"the green window and around it", 415, 125, 61, 71},
        {"the colour ramp", 600, 300, 300, 120},
        {"a wide strip over everything", 60, 110, 940, 3},
        {"the bottom right corner of the screen", 1910, 1070, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shot = capture_region(c.x, c.y, c.w, c.h);
        ASSERT_TRUE(shot) << shot.error().to_string();
        EXPECT_EQ(shot->width, uint32_t(c.w));
        EXPECT_EQ(shot->height, uint32_t(c.h));
        ASSERT_EQ(shot->pixels.size(), size_t(c.w) * c.h * 4);
        EXPECT_TRUE(shot->pixels == scene_->expected(c.x, c.y, c.w, c.h));
    }
}

TEST_F(ScreenCapture, CapturingIntoUsedStorageGivesOnlyTheNewFrame) {
    // One buffer through regions that grow and shrink, as the recorder's
    // frame buffers go round: stale bytes must never show, and storage that
    // is large enough is kept.
    struct Case {
        const char* name;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"the colour ramp", 600, 300, 300, 120},
        {"inside the red window", 120, 130, 37, 11},
        {"one pixel of red", 150, 120, 1, 1},
        {"the green window and around it", 415, 125, 61, 71},
        {"a wide strip over everything", 60, 110, 940, 3},
    };
    RgbaBuffer image;
    image.pixels.assign(300 * 120 * 4 + 64, 0xA5);  // left over from another frame
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fits = image.pixels.capacity() >= size_t(c.w) * c.h * 4;
        const uint8_t* before = image.pixels.data();
        Status captured = capture_region_into(c.x, c.y, c.w, c.h, image);
        ASSERT_TRUE(captured) << captured.error().to_string();
        EXPECT_EQ(image.width, uint32_t(c.w));
        EXPECT_EQ(image.height, uint32_t(c.h));
        ASSERT_EQ(image.pixels.size(), size_t(c.w) * c.h * 4);
        EXPECT_TRUE(image.pixels == scene_->expected(c.x, c.y, c.w, c.h));
        if (fits) EXPECT_EQ(image.pixels.data(), before) << "the storage was large enough";
    }

    // A failed capture keeps the storage for the next one but shows no frame.
    const size_t kept = image.pixels.capacity();
    Status failed = capture_region_into(10, 10, 0, 10, image);
    ASSERT_FALSE(failed);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_EQ(image.pixels.capacity(), kept);
    ASSERT_TRUE(capture_region_into(150, 120, 2, 2, image));
    EXPECT_TRUE(image.pixels == scene_->expected(150, 120, 2, 2));
}

// GDI objects of this process: Wine may not count them, in which case the
// test falls back on exhausting its handle table instead.
DWORD gdi_objects() {
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}

TEST_F(ScreenCapture, AKeptCaptureShowsTheScreenAsItIsAtEachCapture) {
    // One size at several places, as a recording's frames; each capture
    // must show that moment's screen, never the bitmap's earlier content.
    constexpr int W = 61, H = 71;
    RegionCapture kept(W, H);
    RgbaBuffer image;
    for (auto [x, y] : {std::pair{415, 125}, std::pair{90, 95}, std::pair{1500, 800}, std::pair{600, 300}}) {
        SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
        Status captured = kept.capture_into(x, y, image);
        ASSERT_TRUE(captured) << captured.error().to_string();
        EXPECT_EQ(image.width, uint32_t(W));
        EXPECT_EQ(image.height, uint32_t(H));
        EXPECT_TRUE(image.pixels == scene_->expected(x, y, W, H));
    }

    // The same place while the screen changes under it.
    const int x = 1500, y = 800;
    auto screen_now = [&] {
        auto shot = capture_region(x, y, W, H);
        return shot ? shot->pixels : std::vector<uint8_t>{};
    };
    {
        ColourWindow yellow({1510, 810, 1540, 850}, {250, 220, 0});
        std::vector<uint8_t> shown;
        ASSERT_TRUE(test::wait_until([&] {
            pump_for(20ms);
            shown = screen_now();
            return !shown.empty() && shown != scene_->expected(x, y, W, H);
        })) << "the new window never showed";
        ASSERT_TRUE(kept.capture_into(x, y, image));
        EXPECT_TRUE(image.pixels == shown);
        const size_t inside = (size_t(830 - y) * W + (1520 - x)) * 4;
        EXPECT_EQ(image.pixels[inside], 250);
    }
    ASSERT_TRUE(test::wait_until([&] {
        pump_for(20ms);
        return screen_now() == scene_->expected(x, y, W, H);
    })) << "the window never went";
    ASSERT_TRUE(kept.capture_into(x, y, image));
    EXPECT_TRUE(image.pixels == scene_->expected(x, y, W, H));
}

// Fills this process's GDI handle table with brushes until no more can be
// made, then frees `spare` of them: whatever leaks more objects than that
// then fails to make its own. For Wine, which does not count a process's
// GDI objects.
class GdiTableFill {
public:
    explicit GdiTableFill(size_t spare) {
        for (;;) {
            UniqueBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
            if (!brush) break;
            brushes_.push_back(std::move(brush));
        }
        brushes_.resize(brushes_.size() > spare ? brushes_.size() - spare : 0);
    }

private:
    std::vector<UniqueBrush> brushes_;
};

TEST_F(ScreenCapture, AKeptCaptureHoldsItsGdiObjectsOnlyWhileItLives) {
    const DWORD before = gdi_objects();
    {
        RegionCapture kept(40, 30);
        RgbaBuffer image;
        ASSERT_TRUE(kept.capture_into(100, 100, image));
        const DWORD held = gdi_objects();
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(kept.capture_into(100 + i % 7, 100, image)) << i;
        EXPECT_EQ(gdi_objects(), held) << "captures of one size make nothing new";
        EXPECT_TRUE(image.pixels == scene_->expected(106, 100, 40, 30));
    }
    EXPECT_EQ(gdi_objects(), before);
    if (before == 0) {
        // No counts: with 300 free handles, kept captures that each left
        // their memory DC and bitmap behind would run out long before 400.
        GdiTableFill fill(300);
        RgbaBuffer image;
        for (int i = 0; i < 400; ++i) {
            RegionCapture kept(1, 1);
            Status captured = kept.capture_into(150, 120, image);
            ASSERT_TRUE(captured) << i << ": " << captured.error().to_string();
        }
    }
}

struct Decoded {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};
Decoded decode(const std::vector<uint8_t>& png) {
    Decoded d;
    int n = 0;
    uint8_t* data = stbi_load_from_memory(png.data(), int(png.size()), &d.w, &d.h, &n, 4);
    if (data) {
        d.rgba.assign(data, data + size_t(d.w) * d.h * 4);
        stbi_image_free(data);
    }
    return d;
}
uint8_t colour_type(const std::vector<uint8_t>& png) {
    return png.size() > 25 ? png[25] : 255;
}

TEST_F(ScreenCapture, PngInEitherModeDecodesToTheScreensPixels) {
    // The ramp has more than 256 colours: the palette path must bring them
    // down to at most 256, the lossless path must keep every one as RGB.
    const int x = 560, y = 280, w = 380, h = 160;
    const auto screen = scene_->expected(x, y, w, h);
    struct Mode {
        std::string_view text;
        bool palette;
    };
    const Mode modes[] = {{IMAGE_COMPRESSION_PALETTE, true},
                          {IMAGE_COMPRESSION_LOSSLESS, false},
                          {"Palette", false},
                          {" palette", false},
                          {"palette ", false},
                          {"", false}};
    for (const Mode& m : modes) {
        SCOPED_TRACE("image_compression \"" + std::string(m.text) + "\"");
        auto png = capture_png(x, y, w, h, m.text);
        ASSERT_TRUE(png) << png.error().to_string();
        const Decoded d = decode(*png);
        ASSERT_EQ(d.w, w);
        ASSERT_EQ(d.h, h);
        if (m.palette) {
            std::set<uint32_t> colours;
            long long total = 0;
            int worst = 0;
            for (size_t i = 0; i < screen.size(); ++i) {
                const int diff = std::abs(int(d.rgba[i]) - int(screen[i]));
                total += diff;
                worst = std::max(worst, diff);
                if (i % 4 == 0)
                    colours.insert(uint32_t(d.rgba[i]) | d.rgba[i + 1] << 8 | d.rgba[i + 2] << 16);
            }
            EXPECT_LE(colours.size(), 256u);
            EXPECT_LE(double(total) / double(screen.size()), 2.0);
            EXPECT_LE(worst, 48);
            for (size_t i = 3; i < d.rgba.size(); i += 4) ASSERT_EQ(d.rgba[i], 255);
        } else {
            EXPECT_EQ(colour_type(*png), 2) << "the lossless PNG has no alpha channel";
            EXPECT_TRUE(d.rgba == screen);
        }
    }
}

TEST_F(ScreenCapture, AFailingCaptureReleasesEverything) {
    // A zero-sized region passes the size check and fails inside GDI.
    auto first = capture_region(10, 10, 0, 10);
    ASSERT_FALSE(first);
    const std::string message = first.error().to_string();
    EXPECT_TRUE(message == "Failed to create compatible bitmap" || message == "BitBlt failed" ||
                message == "GetDIBits failed")
        << message;

    const DWORD before = gdi_objects();
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(capture_region(10, 10, 0, 10));
    EXPECT_EQ(gdi_objects(), before);
    if (before == 0) {
        // No counts: a leak of even one object a call would use up the
        // process's GDI handles long before this loop ends.
        for (int i = 0; i < 66000; ++i) ASSERT_FALSE(capture_region(10, 10, 0, 10)) << i;
    }
    auto after = capture_region(150, 120, 2, 2);
    ASSERT_TRUE(after) << after.error().to_string();
    EXPECT_TRUE(after->pixels == scene_->expected(150, 120, 2, 2));
}

TEST_F(ScreenCapture, SizesThatWouldOverflowAreRefusedBeforeGdi) {
    for (auto [w, h] : {std::pair{-1, 10}, std::pair{10, -5}, std::pair{40000, 40000}}) {
        auto shot = capture_region(0, 0, w, h);
        ASSERT_FALSE(shot);
        EXPECT_EQ(shot.error().to_string(), "Failed to create ImageBuffer");
    }
}

}  // namespace
}  // namespace orv
