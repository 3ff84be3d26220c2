/*
 * Checks how a frame is fitted into a maximum size: plan_fit chooses between leaving, cropping and
 * resizing and gives the output size, and apply_fit then produces the pixels. The size table
 * covers the plan alone, and the later tests run both steps on made-up RGBA pictures. Expected
 * sizes are even and at least 2 in both directions, and a frame is never enlarged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "video_recorder/frame_fit.h"

namespace orv {
namespace {

TEST(FrameFit, SizeTable) {
    struct Case {
        uint32_t w, h;
        FrameSize max;
        FitKind kind;
        FrameSize out;
    };
    const FrameSize small{800, 800}, full{1920, 1080}, hd{1280, 720};
    // A frame that fits is cropped by one pixel where a side is odd; one that is too large is
    // scaled by the tighter side, rounded down to even. For 1921x1081 in 1920x1080 the height is
    // tighter: 1921 * 1080 / 1081 is 1919.2, which becomes 1918. For 3000x5 in 800x800 the height
    // would be 1.3 and is raised to 2.
    const Case cases[] = {
        {1000, 500, small, FitKind::Resize, {800, 400}},
        {1920, 1080, small, FitKind::Resize, {800, 450}},
        {801, 601, small, FitKind::Resize, {800, 600}},
        {3000, 5, small, FitKind::Resize, {800, 2}},
        {5, 3000, small, FitKind::Resize, {2, 800}},
        {5, 7, small, FitKind::Crop, {4, 6}},
        {801, 800, small, FitKind::Resize, {800, 798}},
        {800, 800, small, FitKind::Unchanged, {800, 800}},
        {640, 480, small, FitKind::Unchanged, {640, 480}},
        {799, 800, small, FitKind::Crop, {798, 800}},
        {1921, 1081, full, FitKind::Resize, {1918, 1080}},
        {2560, 1440, full, FitKind::Resize, {1920, 1080}},
        {1920, 1080, full, FitKind::Unchanged, {1920, 1080}},
        {1920, 1080, hd, FitKind::Resize, {1280, 720}},
        {3840, 2160, hd, FitKind::Resize, {1280, 720}},
        {100000, 2, small, FitKind::Resize, {800, 2}},
    };
    for (const auto& c : cases) {
        FitPlan plan = plan_fit(c.w, c.h, c.max);
        EXPECT_EQ(plan.kind, c.kind) << c.w << "x" << c.h;
        EXPECT_EQ(plan.size, c.out) << c.w << "x" << c.h << " got " << plan.size.width << "x"
                                    << plan.size.height;
    }
}

std::vector<uint8_t> pattern(uint32_t w, uint32_t h) {
    // Widened to size_t before multiplying, so the product is not formed in 32 bits.
    std::vector<uint8_t> px(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t{y} * w + x) * 4];
            // Position is stored in the colours, so a misplaced pixel shows up. Values wrap above
            // 255, which the small test pictures never reach.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 255;
        }
    return px;
}

TEST(FrameFit, CropKeepsTheTopLeftPixels) {
    auto in = pattern(5, 7);
    FitPlan plan = plan_fit(5, 7, {800, 800});
    auto out = apply_fit(5, 7, in, plan);
    ASSERT_EQ(out.size(), size_t{4} * 6 * 4);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Rows are 4 pixels apart here but 5 in the input. Copying the first 96 bytes straight
            // through would put input pixel (4, 0) at (0, 1) and fail on p[0].
            const uint8_t* p = &out[(size_t{y} * 4 + x) * 4];
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], x + y);
            EXPECT_EQ(p[3], 255);
        }
}

TEST(FrameFit, UnchangedFrameIsCopied) {
    auto in = pattern(6, 4);
    EXPECT_EQ(apply_fit(6, 4, in, plan_fit(6, 4, {800, 800})), in);
}

TEST(FrameFit, ResizeKeepsColoursAndLayout) {
    // Left half red, right half blue: a triangle filter keeps solid areas
    // exact and only blends along the seam.
    const uint32_t w = 1600, h = 400;
    std::vector<uint8_t> in(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &in[(size_t{y} * w + x) * 4];
            p[0] = x < w / 2 ? 255 : 0;
            p[1] = 0;
            p[2] = x < w / 2 ? 0 : 255;
            p[3] = 255;
        }
    FitPlan plan = plan_fit(w, h, {800, 800});
    ASSERT_EQ(plan.size, (FrameSize{800, 200}));
    auto out = apply_fit(w, h, in, plan);
    ASSERT_EQ(out.size(), size_t{800} * 200 * 4);
    auto at = [&](uint32_t x, uint32_t y) { return &out[(size_t{y} * 800 + x) * 4]; };
    // The seam falls between output columns 399 and 400, which may blend and are left out. Column
    // 398 is centred on source position 797 and a triangle filter halving the width reaches 2
    // pixels to each side, so it still sees red alone; 401 sees blue alone.
    for (uint32_t y : {0u, 100u, 199u}) {
        for (uint32_t x : {0u, 200u, 398u}) {
            EXPECT_EQ(at(x, y)[0], 255);
            EXPECT_EQ(at(x, y)[2], 0);
        }
        for (uint32_t x : {401u, 600u, 799u}) {
            EXPECT_EQ(at(x, y)[0], 0);
            EXPECT_EQ(at(x, y)[2], 255);
        }
        EXPECT_EQ(at(0, y)[3], 255);
    }
}

TEST(FrameFit, ResizeAveragesFineDetail) {
    // Alternating black and white columns halved give mid grey, not one of
    // the two (which point sampling would give).
    const uint32_t w = 1600, h = 2;
    std::vector<uint8_t> in(size_t{w} * h * 4);
    for (uint32_t x = 0; x < w; ++x)
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t v = (x & 1) ? 255 : 0;
            uint8_t* p = &in[(size_t{y} * w + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    FitPlan plan = plan_fit(w, h, {800, 800});
    // Scaling would make the height 1, and the minimum of 2 keeps both rows.
    ASSERT_EQ(plan.size, (FrameSize{800, 2}));
    auto out = apply_fit(w, h, in, plan);
    // The outermost columns are skipped because the filter window is cut off at the edge, where
    // black and white no longer balance. The index x * 4 reads red in the first row.
    for (uint32_t x = 1; x < 799; ++x) {
        EXPECT_NEAR(out[x * 4], 128, 2) << x;
    }
}

}  // namespace
}  // namespace orv
