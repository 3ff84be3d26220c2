#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <variant>

#include "base/win_handle.h"
#include "overlay/overlay.h"
#include "overlay/toolbar.h"
#include "ui/window.h"

namespace orv {
namespace {

constexpr wchar_t OVERLAY_CLASS[] = L"OrvindaleOverlayClass";
constexpr wchar_t OVERLAY_TITLE[] = L"Orvindale Overlay";
// Out of 255, so about 39 percent; it applies to the whole window, frame and toolbar included.
constexpr BYTE OVERLAY_OPACITY = 100;

struct Idle {};
// Screen positions of the press and of the latest move, unordered: a drag up or left makes the end
// smaller than the start, so readers take min and max.
struct Dragging {
    int32_t start_x, start_y, end_x, end_y;
};
// A rectangle with its top-left corner already sorted out. It becomes the drag state only in
// Choose mode, where it waits for the toolbar or a key.
struct Selected {
    int32_t x, y, width, height;
};
using DragState = std::variant<Idle, Dragging, Selected>;

// Everything one overlay run works on. Per thread, so overlays on different
// threads share nothing; the window procedure always runs on the thread that
// made the window and so sees that run's state. It outlives a run and is
// reset, whole, only when the next run starts.
struct OverlayState {
    CaptureMode overlay_mode = CaptureMode::Choose;
    DragState drag_state = Idle{};
    OverlayResult overlay_result{};  // what run_overlay returns when its loop ends
    uint32_t toolbar_hover = HOVER_NONE;
};
thread_local OverlayState overlay_state;

void reset_overlay_state(CaptureMode mode) {
    overlay_state = OverlayState{};
    overlay_state.overlay_mode = mode;
}

// x and y are negative when a monitor lies left of or above the primary one.
struct Desktop {
    int32_t x, y, width, height;
};

Desktop virtual_desktop() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// Asks for the screen position instead of unpacking lparam, whose coordinates are relative to the
// window; selection and toolbar are kept in screen coordinates. A failed read counts as (0, 0).
POINT pointer() {
    POINT point{};
    if (!GetCursorPos(&point)) point = {0, 0};
    return point;
}

// Computed anew on each use, so painting and hit testing derive the same place from the same
// selection and nothing has to be kept in step.
ToolbarRect toolbar_of(const Selected& selection) {
    const Desktop desktop = virtual_desktop();
    return toolbar_rect(selection.x, selection.y, selection.width, selection.height, desktop.x, desktop.y,
                        desktop.width, desktop.height);
}

// DestroyWindow runs the WM_DESTROY handler before it returns, so the quit for run_overlay's loop
// is already posted when this ends.
void close_with(HWND window, OverlayAction kind, const Selected& selection) {
    overlay_state.overlay_result = {kind, selection.x, selection.y, selection.width, selection.height};
    DestroyWindow(window);
}

void on_button_down(HWND window) {
    const POINT at = pointer();
    if (const auto* selection = std::get_if<Selected>(&overlay_state.drag_state)) {
        const ToolbarRect toolbar = toolbar_of(*selection);
        switch (toolbar_hit(toolbar, at.x, at.y)) {
            case HOVER_SNAP:
                close_with(window, OverlayAction::Screenshot, *selection);
                return;
            case HOVER_VIDEO:
                close_with(window, OverlayAction::Video, *selection);
                return;
            case HOVER_CANCEL:
                // The result still holds its default, Cancelled, so there is nothing to store.
                DestroyWindow(window);
                return;
            default:
                break;  // off the toolbar: the selection is dropped for a new drag
        }
    }
    // Start and end coincide, so a click without movement measures 0 by 0 and is dropped on
    // release. This also ends the life of any Selected that was held here.
    overlay_state.drag_state = Dragging{at.x, at.y, at.x, at.y};
    // Keeps moves and the release coming to this window wherever the pointer goes; on_button_up
    // gives the capture back.
    SetCapture(window);
    repaint(window);
}

void on_mouse_move(HWND window) {
    if (auto* drag = std::get_if<Dragging>(&overlay_state.drag_state)) {
        const POINT at = pointer();
        drag->end_x = at.x;
        drag->end_y = at.y;
        repaint(window);
    } else if (const auto* selection = std::get_if<Selected>(&overlay_state.drag_state)) {
        const POINT at = pointer();
        const uint32_t hover = toolbar_hit(toolbar_of(*selection), at.x, at.y);
        if (hover != overlay_state.toolbar_hover) {
            overlay_state.toolbar_hover = hover;
            repaint(window);
        }
        // A leave request is spent once it fires, so each move asks again; without it a button
        // would stay highlighted after the pointer left the window.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
    }
}

void on_button_up(HWND window) {
    bool closing = false;
    if (const auto* drag = std::get_if<Dragging>(&overlay_state.drag_state)) {
        // The end point's own column and row are outside: 100 to 200 is 100 wide.
        const int32_t width = std::abs(drag->end_x - drag->start_x);
        const int32_t height = std::abs(drag->end_y - drag->start_y);
        // A drag from (300, 200) to (100, 260) gives x 100, y 200, width 200 and height 60.
        const Selected selection{std::min(drag->start_x, drag->end_x), std::min(drag->start_y, drag->end_y),
                                 width, height};
        // Both sides must reach the minimum of 5: a strip of 200 by 4 is dropped and the overlay
        // waits for another drag.
        if (width < MIN_SELECTION_SIDE || height < MIN_SELECTION_SIDE) {
            overlay_state.drag_state = Idle{};
        } else {
            switch (overlay_state.overlay_mode) {
                case CaptureMode::Choose:
                    // Replaces the Dragging that drag points to, so drag must not be read after
                    // this; the values were copied out above.
                    overlay_state.drag_state = selection;
                    break;
                case CaptureMode::Screenshot:
                    overlay_state.overlay_result = {OverlayAction::Screenshot, selection.x, selection.y,
                                                    width, height};
                    closing = true;
                    break;
                case CaptureMode::Video:
                    overlay_state.overlay_result = {OverlayAction::Video, selection.x, selection.y, width,
                                                    height};
                    closing = true;
                    break;
            }
        }
    }
    ReleaseCapture();
    if (closing) {
        ShowWindow(window, SW_HIDE);
        DestroyWindow(window);
    } else {
        repaint(window);
    }
}

// Enter accepts a finished selection as a screenshot, never as a video, and does nothing while
// idle or dragging. Escape closes from any state, leaving the result at Cancelled.
void on_key_down(HWND window, WPARAM key) {
    if (key == VK_RETURN) {
        if (const auto* selection = std::get_if<Selected>(&overlay_state.drag_state)) {
            close_with(window, OverlayAction::Screenshot, *selection);
        }
    } else if (key == VK_ESCAPE) {
        DestroyWindow(window);
    }
}

// A two-pixel cyan line with a one-pixel black line on either side, drawn
// along the inside of the rectangles it is built from.
void draw_selection_frame(HDC dc, RECT r) {
    const auto frame = [&](int grow, Colour colour) {
        frame_rect(dc, {r.left - grow, r.top - grow, r.right + grow, r.bottom + grow}, colour);
    };
    frame(1, colour_hex(0x000000));
    frame(0, SELECTION_FRAME);
    frame(-1, SELECTION_FRAME);
    frame(-2, colour_hex(0x000000));
}

void draw_toolbar(HDC dc, const ToolbarRect& toolbar, int32_t origin_x, int32_t origin_y) {
    const int32_t left = toolbar.left - origin_x;
    const int32_t top = toolbar.top - origin_y;
    const RECT whole{left, top, left + TOOLBAR_WIDTH, top + TOOLBAR_HEIGHT};
    fill_rect(dc, whole, TOOLBAR_FILL);
    frame_rect(dc, whole, TOOLBAR_FRAME);
    UniqueFont font(CreateFontW(15, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
    SelectScope selected(dc, font.get());  // put back before the font is deleted
    for (const ToolbarButtonStyle& button : TOOLBAR_BUTTONS) {
        const bool hovered = overlay_state.toolbar_hover == button.hover_value;
        const RECT rect{left + button.left, top + button.top, left + button.right, top + button.bottom};
        draw_flat_button(dc,
                         {rect, rect, true, hovered ? button.fill_hovered : button.fill,
                          hovered ? button.frame_hovered : button.frame, button.text_colour, button.label});
    }
}

// Straight to the window, without an off-screen bitmap; never erasing keeps
// it from flickering.
void paint(HWND window) {
    PaintScope scope(window);
    const HDC dc = scope.dc();
    if (!dc) return;
    const Desktop desktop = virtual_desktop();
    fill_rect(dc, {0, 0, desktop.width, desktop.height}, colour_hex(0x000000));
    if (const auto* drag = std::get_if<Dragging>(&overlay_state.drag_state)) {
        draw_selection_frame(dc, {std::min(drag->start_x, drag->end_x) - desktop.x,
                                  std::min(drag->start_y, drag->end_y) - desktop.y,
                                  std::max(drag->start_x, drag->end_x) - desktop.x,
                                  std::max(drag->start_y, drag->end_y) - desktop.y});
    } else if (const auto* selection = std::get_if<Selected>(&overlay_state.drag_state)) {
        draw_selection_frame(
            dc, {selection->x - desktop.x, selection->y - desktop.y,
                 selection->x + selection->width - desktop.x, selection->y + selection->height - desktop.y});
        draw_toolbar(dc, toolbar_of(*selection), desktop.x, desktop.y);
    }
}

}  // namespace

// Being noexcept, it ends the program if a handler throws, rather than letting the exception
// unwind through the system code that called it.
LRESULT CALLBACK overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_LBUTTONDOWN:
            on_button_down(window);
            return 0;
        case WM_MOUSEMOVE:
            on_mouse_move(window);
            return 0;
        case WM_MOUSELEAVE:
            if (overlay_state.toolbar_hover != HOVER_NONE) {
                overlay_state.toolbar_hover = HOVER_NONE;
                repaint(window);
            }
            return 0;
        case WM_LBUTTONUP:
            on_button_up(window);
            return 0;
        case WM_KEYDOWN:
            on_key_down(window, wparam);
            return 0;
        case WM_SETCURSOR: {
            const bool on_button = std::holds_alternative<Selected>(overlay_state.drag_state) &&
                                   overlay_state.toolbar_hover != HOVER_NONE;
            SetCursor(LoadCursorW(nullptr, on_button ? IDC_ARROW : IDC_CROSS));
            // TRUE stops further cursor handling, so the class cursor does not replace the one
            // just set.
            return TRUE;
        }
        case WM_ERASEBKGND:
            // Nonzero claims the background is erased; paint fills the whole area itself.
            return 1;
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_DESTROY:
            // Every way of closing the window passes here, and this quit is what makes GetMessageW
            // return 0.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

OverlayResult run_overlay(CaptureMode mode) {
    reset_overlay_state(mode);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    register_window_class({OVERLAY_CLASS, overlay_wnd_proc, colour_hex(0x000000), IDC_CROSS});

    const Desktop desktop = virtual_desktop();
    const HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, OVERLAY_CLASS,
                                        OVERLAY_TITLE, WS_POPUP | WS_VISIBLE, desktop.x, desktop.y,
                                        desktop.width, desktop.height, nullptr, nullptr, instance, nullptr);
    if (!window) return OverlayResult{};
    SetLayeredWindowAttributes(window, 0, OVERLAY_OPACITY, LWA_ALPHA);
    ShowWindow(window, SW_SHOW);

    MSG message{};
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A quit meant for an outer loop (posted by another window of this thread
    // whose handler ran inside ours) ends this loop early. The overlay must
    // not stay over the desktop, and the outer loop must still get its quit:
    // close the window (which posts a quit of its own) and pass the original
    // exit code on.
    if (got == 0 && IsWindow(window)) {
        DestroyWindow(window);
        PostQuitMessage(static_cast<int>(message.wParam));
    }
    return overlay_state.overlay_result;
}

}  // namespace orv
