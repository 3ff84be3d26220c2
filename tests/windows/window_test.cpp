// The window helpers every program's windows share: the class registered
// once per process, and the flat button painted into a bitmap and read back.
#include "ui/window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "base/win_handle.h"

namespace orv {
namespace {

LRESULT CALLBACK first_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return DefWindowProcW(window, message, wparam, lparam);
}
LRESULT CALLBACK second_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return DefWindowProcW(window, message, wparam, lparam);
}

WNDCLASSEXW class_info(const wchar_t* name) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), name, &info)) info.lpszClassName = nullptr;
    return info;
}

TEST(WindowClass, FirstRegistrationStaysWithItsProcedureBrushAndCursor) {
    const wchar_t* name = L"OrvindaleTestClassOnce";
    ASSERT_TRUE(register_window_class({name, first_proc, colour_hex(0x123456)}));
    // A later call for the name changes nothing and still reports the class.
    EXPECT_TRUE(register_window_class({name, second_proc, colour_hex(0xFFFFFF), IDC_CROSS}));

    const WNDCLASSEXW info = class_info(name);
    ASSERT_NE(info.lpszClassName, nullptr);
    EXPECT_EQ(info.lpfnWndProc, first_proc);
    EXPECT_EQ(info.style & (CS_HREDRAW | CS_VREDRAW), UINT{CS_HREDRAW | CS_VREDRAW});
    EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    LOGBRUSH brush{};
    ASSERT_EQ(GetObjectW(info.hbrBackground, sizeof brush, &brush), int{sizeof brush});
    EXPECT_EQ(brush.lbStyle, UINT{BS_SOLID});
    EXPECT_EQ(brush.lbColor, RGB(0x12, 0x34, 0x56));
}

TEST(WindowClass, GivenCursorAndWindowsOfTheClass) {
    const wchar_t* name = L"OrvindaleTestClassCross";
    ASSERT_TRUE(register_window_class({name, first_proc, colour_hex(0x000000), IDC_CROSS}));
    EXPECT_EQ(class_info(name).hCursor, LoadCursorW(nullptr, IDC_CROSS));
    const HWND window = CreateWindowExW(0, name, L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(DestroyWindow(window));
}

TEST(WindowClass, ThreadsRegisteringAtOnceAllSeeOneClass) {
    const wchar_t* name = L"OrvindaleTestClassRace";
    std::atomic<bool> go{false};
    std::atomic<int> registered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            if (register_window_class({name, i % 2 ? first_proc : second_proc, colour_hex(0x202020)}))
                ++registered;
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(registered.load(), 8);
    const WNDCLASSEXW info = class_info(name);
    ASSERT_NE(info.lpszClassName, nullptr);
    EXPECT_TRUE(info.lpfnWndProc == first_proc || info.lpfnWndProc == second_proc);
}

TEST(WindowOwner, DestroysItsWindowWhenItGoesAndNotOnceReleasedOrMovedFrom) {
    const wchar_t* name = L"OrvindaleTestClassOwned";
    ASSERT_TRUE(register_window_class({name, first_proc, colour_hex(0x000000)}));
    const auto make = [name] {
        return UniqueWindow(CreateWindowExW(0, name, L"owned", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr));
    };
    HWND destroyed = nullptr;
    {
        UniqueWindow window = make();
        ASSERT_TRUE(window);
        destroyed = window.get();
        UniqueWindow moved = std::move(window);
        EXPECT_FALSE(window);
        EXPECT_TRUE(IsWindow(destroyed));
    }
    EXPECT_FALSE(IsWindow(destroyed));

    HWND kept = nullptr;
    {
        UniqueWindow window = make();
        ASSERT_TRUE(window);
        kept = window.release();
    }
    EXPECT_TRUE(IsWindow(kept));
    EXPECT_TRUE(DestroyWindow(kept));
}

TEST(HandleOwner, EachKindTellsItsOwnInvalidValue) {
    // The file kinds own nothing at INVALID_HANDLE_VALUE, the others at null.
    EXPECT_FALSE(UniqueFile(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UniqueFindFile(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UniqueHandleNull(nullptr));
    EXPECT_FALSE(UniqueWindow());
    EXPECT_EQ(UniqueFile().get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(UniqueHandleNull().get(), nullptr);

    UniqueHandleNull event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event.get(), GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    event.reset(copy);  // closes the first handle, owns the copy
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(copy, &flags));
    event.reset();
    EXPECT_FALSE(GetHandleInformation(copy, &flags));
}

// A 32-bit top-down bitmap selected into a memory DC, its pixels readable.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
        selection_.emplace(dc_.get(), bitmap_.get());
    }
    bool ok() const { return dc_ && bitmap_ && bits_; }
    HDC dc() const { return dc_.get(); }
    // 0xRRGGBB of the pixel.
    uint32_t at(int x, int y) const {
        GdiFlush();
        return static_cast<const uint32_t*>(bits_)[size_t(y) * width_ + x] & 0xFFFFFF;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    void* bits_ = nullptr;
    std::optional<SelectScope> selection_;
};

struct Rows {
    int first = -1, last = -1;
};

// The rows of the rectangle's inside (frame left out) holding a pixel that
// is not the fill: the label's ink.
Rows ink_rows(const Canvas& canvas, const RECT& rect, uint32_t fill) {
    Rows rows;
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y)
        for (int x = rect.left + 1; x < rect.right - 1; ++x)
            if (canvas.at(x, y) != fill) {
                if (rows.first < 0) rows.first = y;
                rows.last = y;
                break;
            }
    return rows;
}

TEST(FlatButton, FillsFramesAndPlacesTheLabel) {
    struct Case {
        const char* what;
        bool label_middle;
        std::string_view label;
    };
    const Case cases[] = {{"centred", true, "Snap"}, {"from the top", false, "Snap"}, {"no label", true, ""}};
    for (const Case& c : cases) {
        Canvas canvas(120, 100);
        ASSERT_TRUE(canvas.ok());
        fill_rect(canvas.dc(), {0, 0, 120, 100}, colour_hex(0x000000));
        const RECT rect{10, 5, 110, 95};
        const RECT label_area{rect.left, rect.top + 7, rect.right, rect.bottom};
        draw_flat_button(canvas.dc(), {rect, label_area, c.label_middle, colour_hex(0x1A491E),
                                       colour_hex(0x29A832), colour_hex(0xFFFFFF), c.label});

        // The frame is the rectangle's own edge (right and bottom exclusive).
        for (const POINT p : {POINT{10, 5}, POINT{109, 5}, POINT{10, 94}, POINT{109, 94}, POINT{60, 5}})
            EXPECT_EQ(canvas.at(p.x, p.y), 0x29A832u) << c.what << " " << p.x << "," << p.y;
        EXPECT_EQ(canvas.at(11, 6), 0x1A491Eu) << c.what;
        for (const POINT p : {POINT{9, 5}, POINT{110, 5}, POINT{10, 4}, POINT{10, 95}})
            EXPECT_EQ(canvas.at(p.x, p.y), 0x000000u) << c.what << " " << p.x << "," << p.y;

        const Rows ink = ink_rows(canvas, rect, 0x1A491E);
        if (c.label.empty()) {
            EXPECT_EQ(ink.first, -1) << c.what;
            continue;
        }
        ASSERT_GE(ink.first, 0) << c.what;
        const int ink_middle = (ink.first + ink.last) / 2;
        const int area_middle = (label_area.top + label_area.bottom) / 2;
        if (c.label_middle) {
            EXPECT_NEAR(ink_middle, area_middle, 6) << c.what;
        } else {
            EXPECT_GE(ink.first, label_area.top) << c.what;
            EXPECT_LT(ink.last, label_area.top + 30) << c.what;
        }
    }
}

}  // namespace
}  // namespace orv
