#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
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

TEST(FramePipeline, EachWorkerCallsOnlyItsOwnWork) {
    // Per-worker buffers are only safe when a work never runs on two threads.
    struct Made {
        std::mutex mutex;
        std::set<std::thread::id> threads;
        int frames = 0;
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Made>> made;
    const unsigned workers = 4;
    FramePipeline pipeline(workers, 3, [&]() -> FramePipeline::Work {
        auto mine = std::make_shared<Made>();
        std::lock_guard lock(mutex);
        made.push_back(mine);
        return [mine](uint64_t, RgbaBuffer&) -> Status {
            std::lock_guard lock(mine->mutex);
            mine->threads.insert(std::this_thread::get_id());
            ++mine->frames;
            return {};
        };
    });
    for (int i = 0; i < 200; ++i) pipeline.push(frame_with(0));
    pipeline.finish();
    ASSERT_EQ(made.size(), workers);
    int total = 0;
    for (const auto& m : made) {
        EXPECT_LE(m->threads.size(), 1u);
        EXPECT_EQ(m.use_count(), 1) << "a finished pipeline still holds a work and its buffers";
        total += m->frames;
    }
    EXPECT_EQ(total, 200);
}

TEST(FramePipeline, AFinishedFramesStorageComesBackForTheNextCapture) {
    FramePipeline pipeline(2, 2, [](uint64_t, RgbaBuffer&) -> Status { return {}; });
    RgbaBuffer frame = frame_with(9);
    frame.pixels.reserve(4096);
    const uint8_t* storage = frame.pixels.data();
    pipeline.push(std::move(frame));
    // The worker hands the storage back once its work has returned.
    std::vector<uint8_t> again;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (again.capacity() == 0 && std::chrono::steady_clock::now() < deadline) {
        again = pipeline.take_buffer();
        if (again.capacity() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(again.data(), storage);
    EXPECT_GE(again.capacity(), 4096u);
    EXPECT_EQ(pipeline.take_buffer().capacity(), 0u) << "one frame's storage came back once";

    // What is still kept when the recording ends is freed.
    pipeline.give_back(std::move(again));
    pipeline.finish();
    EXPECT_EQ(pipeline.take_buffer().capacity(), 0u);
}

TEST(FrameBufferPool, KeepsAtMostItsCapacityAndDropsEmptyBuffers) {
    FrameBufferPool pool(FramePipeline::pool_capacity(3));
    EXPECT_EQ(pool.capacity(), 5u);
    EXPECT_EQ(pool.take().capacity(), 0u);
    pool.give_back({});
    EXPECT_EQ(pool.kept(), 0u);
    for (int i = 0; i < 8; ++i) pool.give_back(std::vector<uint8_t>(100 + i));
    EXPECT_EQ(pool.kept(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_GE(pool.take().capacity(), 100u);
    EXPECT_EQ(pool.take().capacity(), 0u);
    pool.give_back(std::vector<uint8_t>(10));
    pool.clear();
    EXPECT_EQ(pool.kept(), 0u);
    EXPECT_EQ(pool.take().capacity(), 0u);
}

}  // namespace
}  // namespace orv
