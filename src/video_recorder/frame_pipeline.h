// Frames handed from the frame loop to worker threads as they arrive, so a
// recording never holds more than a few raw frames: each worker fits and
// compresses its frame (into a frame file) while the loop captures the next.
// The queue is short and bounded; a full queue makes the loop wait, which
// lowers the frame rate rather than building a backlog.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app_error.h"
#include "capture.h"

namespace orv {

class FramePipeline {
public:
    // `work` runs on the workers, once per frame, with the frame's place in
    // capture order (from 0). It may run for several frames at once.
    using Work = std::function<Status(uint64_t index, RgbaBuffer frame)>;

    FramePipeline(unsigned workers, size_t max_waiting, Work work);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Queues the next frame in capture order; waits while the queue is full.
    void push(RgbaBuffer frame);
    // Frames pushed so far.
    uint64_t count() const { return pushed_; }
    // Waits until every queued frame has been worked on and ends the workers.
    void finish();
    // After finish: the error of the earliest frame whose work failed.
    const std::optional<AppError>& first_error() const { return first_error_; }

    // Worker threads for this machine: all but one core, at least 1, at most 8.
    static unsigned default_workers();

private:
    void worker_loop() noexcept;

    Work work_;
    size_t max_waiting_;
    std::mutex mutex_;
    std::condition_variable has_work_, has_room_;
    std::deque<std::pair<uint64_t, RgbaBuffer>> queue_;
    bool closing_ = false;
    uint64_t pushed_ = 0;
    std::optional<uint64_t> first_error_index_;
    std::optional<AppError> first_error_;
    std::vector<std::thread> workers_;
};

}  // namespace orv
