#include "overlay/toolbar.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

struct PlacementCase {
    const char* name;
    int32_t x, y, width, height;
    int32_t vx, vy, vw, vh;
    int32_t left, top;
};

class ToolbarPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(ToolbarPlacement, PlacesToolbar) {
    const PlacementCase& c = GetParam();
    const ToolbarRect r = toolbar_rect(c.x, c.y, c.width, c.height, c.vx, c.vy, c.vw, c.vh);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right, c.left + 260);
    EXPECT_EQ(r.bottom, c.top + 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarPlacement,
    testing::Values(
        // Centred below the selection with a 10-pixel gap.
        PlacementCase{"centred_below", 100, 100, 400, 200, 0, 0, 1920, 1080, 170, 310},
        // An odd difference: (401 - 260) / 2 = 70.
        PlacementCase{"odd_width", 100, 100, 401, 200, 0, 0, 1920, 1080, 170, 310},
        // A 5-wide selection: -255 / 2 truncates toward zero to -127, not -128.
        PlacementCase{"narrow_truncates_toward_zero", 500, 100, 5, 5, 0, 0, 1920, 1080, 373, 115},
        // At the right edge: ends 10 pixels before it.
        PlacementCase{"right_edge", 1800, 100, 120, 100, 0, 0, 1920, 1080, 1650, 210},
        // Exactly fitting at the right edge is not moved.
        PlacementCase{"right_edge_fits", 1650, 100, 260, 100, 0, 0, 1920, 1080, 1650, 210},
        PlacementCase{"left_edge", 0, 100, 20, 20, 0, 0, 1920, 1080, 10, 130},
        // Narrower than 280: both edge rules apply and the left one wins.
        PlacementCase{"narrow_desktop_left_wins", 100, 0, 100, 50, 0, 0, 250, 400, 10, 60},
        // Bottom 60 pixels above the desktop's bottom: still fits below.
        PlacementCase{"bottom_gap_60_below", 100, 920, 300, 100, 0, 0, 1920, 1080, 120, 1030},
        // 59 pixels above: moves above the selection.
        PlacementCase{"bottom_gap_59_above", 100, 921, 300, 100, 0, 0, 1920, 1080, 120, 871},
        // Above, but kept 10 pixels below the top edge.
        PlacementCase{"above_clamped_to_top", 100, 30, 300, 1040, 0, 0, 1920, 1080, 120, 10},
        // The whole desktop: over the selection at vy + 10.
        PlacementCase{"whole_desktop", 0, 0, 1920, 1080, 0, 0, 1920, 1080, 830, 10},
        // Monitors left of and above the primary one.
        PlacementCase{"negative_left_edge", -1280, 0, 5, 5, -1280, 0, 2304, 800, -1270, 15},
        PlacementCase{"negative_whole_desktop", -1280, -200, 2304, 1000, -1280, -200, 2304, 1000, -258, -190},
        PlacementCase{"negative_right_edge", 900, 100, 124, 100, -1280, 0, 2304, 800, 754, 210}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

struct HitCase {
    int32_t dx, dy;  // relative to the toolbar's top-left corner
    uint32_t hover;
};

TEST(ToolbarHit, ZonesCoverTheWholeToolbarBothEndsIncluded) {
    const ToolbarRect toolbar{100, 200, 360, 240};
    const HitCase cases[] = {
        {0, 0, HOVER_SNAP},      // top-left corner, left and top margin
        {4, 20, HOVER_SNAP},     // left margin
        {50, 2, HOVER_SNAP},     // top margin of the Snap column
        {87, 20, HOVER_SNAP},    // gap between Snap and Video
        {89, 40, HOVER_SNAP},    // last Snap column, bottom edge included
        {90, 20, HOVER_VIDEO},   // first Video column
        {130, 38, HOVER_VIDEO},  // bottom margin of the Video column
        {177, 20, HOVER_VIDEO},  // gap between Video and Cancel
        {179, 0, HOVER_VIDEO},   {180, 20, HOVER_CANCEL}, {258, 20, HOVER_CANCEL},  // right margin
        {260, 40, HOVER_CANCEL},  // bottom-right corner, one past the painted area
        {261, 20, HOVER_NONE},   {-1, 20, HOVER_NONE},    {50, -1, HOVER_NONE},    {50, 41, HOVER_NONE},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
        EXPECT_EQ(toolbar_hit(toolbar, toolbar.left + c.dx, toolbar.top + c.dy), c.hover);
        EXPECT_EQ(on_toolbar(toolbar, toolbar.left + c.dx, toolbar.top + c.dy), c.hover != HOVER_NONE);
    }
}

TEST(ToolbarButtons, PaintedRectanglesLieInTheirOwnHitZones) {
    // Painting and hit testing use separate numbers; a button drawn over a
    // neighbour's zone would highlight one button and press another.
    const ToolbarRect toolbar{0, 0, 260, 40};
    for (const ToolbarButtonStyle& button : TOOLBAR_BUTTONS) {
        SCOPED_TRACE(button.label);
        EXPECT_EQ(toolbar_hit(toolbar, button.left, button.top), button.hover_value);
        EXPECT_EQ(toolbar_hit(toolbar, button.right - 1, button.bottom - 1), button.hover_value);
    }
}

}  // namespace
}  // namespace orv
