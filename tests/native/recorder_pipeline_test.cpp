/*
 * Exercises the frame pipeline, which takes frames from one producer and hands them, with their
 * capture index, to a callback on several workers. The tests cover complete delivery, the limit on
 * waiting frames, which error is kept and the end of the run. Results are read after finish(),
 * which the tests rely on to wait for the outstanding work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "video_recorder/frame_pipeline.h"

namespace orv {
namespace {

RgbaBuffer frame_with(uint8_t value) {
    RgbaBuffer frame;
    frame.width = 2;
    frame.height = 2;
    frame.pixels.assign(16, value);
    return frame;
}

TEST(FramePipeline, EveryFrameIsWorkedOnOnceWithItsCaptureIndex) {
    std::mutex mutex;
    std::vector<int> seen(300, -1);
    FramePipeline pipeline(4, 3, [&](uint64_t index, RgbaBuffer frame) -> Status {
        // The callback runs on four workers at once, so the lock covers both the check and the
        // write.
        std::lock_guard lock(mutex);
        if (seen[index] != -1) return AppError("twice");
        seen[index] = frame.pixels[0];
        return {};
    });
    for (int i = 0; i < 300; ++i) pipeline.push(frame_with(static_cast<uint8_t>(i)));
    pipeline.finish();
    EXPECT_EQ(pipeline.count(), 300u);
    EXPECT_FALSE(pipeline.first_error());
    // The pixel value is the index cut to 8 bits, so frame 299 carries 43.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(seen[i], i % 256) << i;
}

TEST(FramePipeline, RawFramesWaitingAreBounded) {
    // Slow workers: the producer must be held back, so no more than the
    // queue plus one frame per worker is ever alive.
    std::atomic<int> alive{0}, most{0};
    const unsigned workers = 2;
    const size_t waiting = 3;
    FramePipeline pipeline(workers, waiting, [&](uint64_t, RgbaBuffer) -> Status {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        alive--;
        return {};
    });
    for (int i = 0; i < 60; ++i) {
        // Counted before push(), so a frame the producer is still waiting to hand over is
        // included.
        int now = ++alive;
        int prev = most.load();
        // Raises the maximum without a lock; a failed exchange reloads prev and the comparison is
        // made again.
        while (now > prev && !most.compare_exchange_weak(prev, now)) {
        }
        pipeline.push(frame_with(1));
    }
    pipeline.finish();
    // Three waiting, two being worked on and one held by the blocked producer make 6.
    EXPECT_LE(most.load(), static_cast<int>(waiting + workers + 1));
}

TEST(FramePipeline, EarliestFailureIsKept) {
    // Frames 9, 12 and so on fail at once while 7 still sleeps, so keeping the first error to
    // arrive would give the wrong one; the lowest index has to win.
    FramePipeline pipeline(4, 2, [&](uint64_t index, RgbaBuffer) -> Status {
        // Later failures finish first.
        if (index == 7) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return AppError("frame 7");
        }
        if (index > 7 && index % 3 == 0) return AppError("frame " + std::to_string(index));
        return {};
    });
    for (int i = 0; i < 40; ++i) pipeline.push(frame_with(0));
    pipeline.finish();
    ASSERT_TRUE(pipeline.first_error());
    EXPECT_EQ(pipeline.first_error()->message(), "frame 7");
}

TEST(FramePipeline, ExceptionsBecomeErrorsAndFinishIsRepeatable) {
    FramePipeline pipeline(1, 1, [&](uint64_t, RgbaBuffer) -> Status { throw std::bad_alloc(); });
    pipeline.push(frame_with(0));
    pipeline.finish();
    // A second call must return and leave the stored error as it was.
    pipeline.finish();
    ASSERT_TRUE(pipeline.first_error());
    EXPECT_EQ(pipeline.first_error()->message(), "Out of memory");
}

TEST(FramePipeline, NothingPushed) {
    // The callback would report an error if it were ever called, so a clean result shows that it
    // was not.
    FramePipeline pipeline(3, 2, [&](uint64_t, RgbaBuffer) -> Status { return AppError("no"); });
    pipeline.finish();
    EXPECT_EQ(pipeline.count(), 0u);
    EXPECT_FALSE(pipeline.first_error());
}

}  // namespace
}  // namespace orv
