// The region overlay: a dimmed window over the whole virtual desktop on which
// the user drags a rectangle, and in Choose mode picks Snap, Video or Cancel
// from a toolbar beside it.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orv {

enum class CaptureMode : uint8_t { Choose = 0, Screenshot = 1, Video = 2 };

enum class OverlayAction : uint32_t { Screenshot = 0, Video = 1, Cancelled = 2 };

// The chosen action and rectangle, in virtual-desktop screen pixels: the
// pixels x .. x + width - 1 and y .. y + height - 1. The rectangle means
// something only for Screenshot and Video.
struct OverlayResult {
    OverlayAction kind = OverlayAction::Cancelled;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The smallest width and height a drag must reach to select anything.
inline constexpr int32_t MIN_SELECTION_SIDE = 5;

#ifdef _WIN32
// Covers the virtual desktop and runs its own message loop on the calling
// thread until the overlay closes. The loop serves every window of the
// thread, so their handlers run nested inside it. Never fails: a window that
// cannot be made gives Cancelled.
OverlayResult run_overlay(CaptureMode mode);

LRESULT CALLBACK overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
#endif

}  // namespace orv
