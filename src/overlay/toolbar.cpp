#include "overlay/toolbar.h"

namespace orv {

ToolbarRect toolbar_rect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t vx, int32_t vy,
                         int32_t vw, int32_t vh) {
    // 64-bit sums: a selection near the edge of the 32-bit range must not
    // overflow while being placed.
    int64_t left = int64_t{x} + (int64_t{width} - TOOLBAR_WIDTH) / 2;  // C++ division truncates toward zero
    const int64_t right_limit = int64_t{vx} + vw - 10;
    if (left + TOOLBAR_WIDTH > right_limit) left = right_limit - TOOLBAR_WIDTH;
    // Last, so that on a desktop narrower than 280 pixels the left edge wins.
    if (left < int64_t{vx} + 10) left = int64_t{vx} + 10;

    int64_t top;
    const int64_t bottom = int64_t{y} + height;
    if (bottom + 10 + TOOLBAR_HEIGHT > int64_t{vy} + vh - 10) {
        top = int64_t{y} - 10 - TOOLBAR_HEIGHT;
        if (top < int64_t{vy} + 10) top = int64_t{vy} + 10;
    } else {
        top = bottom + 10;
    }
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + TOOLBAR_WIDTH),
            static_cast<int32_t>(top + TOOLBAR_HEIGHT)};
}

bool on_toolbar(const ToolbarRect& toolbar, int32_t px, int32_t py) {
    return px >= toolbar.left && px <= toolbar.right && py >= toolbar.top && py <= toolbar.bottom;
}

uint32_t toolbar_hit(const ToolbarRect& toolbar, int32_t px, int32_t py) {
    if (!on_toolbar(toolbar, px, py)) return HOVER_NONE;
    const int64_t dx = int64_t{px} - toolbar.left;
    if (dx < 90) return HOVER_SNAP;
    if (dx < 180) return HOVER_VIDEO;
    return HOVER_CANCEL;
}

}  // namespace orv
