#include <gtest/gtest.h>

#include <vector>

#include "gif/frame_decode.h"
#include "png/png.h"

namespace orv {
namespace {

// The GIF route reads back the frame files the workers wrote: it must get
// exactly the pixels that went in.
TEST(FrameDecode, FrameFilesReadBackExactly) {
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{2, 2}, {800, 450}, {6, 1000}}) {
        std::vector<uint8_t> rgba(size_t{w} * h * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(i * 7 + i / 13);
        auto png = encode_rgba_png(w, h, rgba);
        ASSERT_TRUE(png);
        auto frame = decode_frame_png(*png);
        ASSERT_TRUE(frame) << frame.error().to_string();
        EXPECT_EQ(frame->width, w);
        EXPECT_EQ(frame->height, h);
        EXPECT_EQ(frame->pixels, rgba);
    }
}

TEST(FrameDecode, DamagedFileIsAnError) {
    std::vector<uint8_t> rgba(16 * 16 * 4, 255);
    auto png = encode_rgba_png(16, 16, rgba);
    ASSERT_TRUE(png);
    std::vector<uint8_t> cut(png->begin(), png->begin() + png->size() / 2);
    EXPECT_FALSE(decode_frame_png(cut));
    EXPECT_FALSE(decode_frame_png({}));
}

}  // namespace
}  // namespace orv
