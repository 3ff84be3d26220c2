/*
 * Hands frames from a producer to a group of worker threads through a bounded queue. push numbers
 * each frame and waits while the queue is full; the workers take frames in order but may finish
 * them in any order. finish lets them empty the queue and joins them. The queue, the counter and
 * the first error share one mutex.
 */
#include "video_recorder/frame_pipeline.h"

#include <algorithm>

namespace orv {

FramePipeline::FramePipeline(unsigned workers, size_t max_waiting, Work work)
    : work_(std::move(work)), max_waiting_(std::max<size_t>(max_waiting, 1)) {
    workers = std::max(workers, 1u);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { worker_loop(); });
        } catch (...) {
            // Fewer workers do the same work. With none, the exception is
            // passed on; with some, it would leave joinable threads behind
            // and end the process.
            if (workers_.empty()) throw;
            break;
        }
    }
}

FramePipeline::~FramePipeline() {
    finish();
}

unsigned FramePipeline::default_workers() {
    unsigned cores = std::thread::hardware_concurrency();
    // Leaves one core free: 8 cores give 7 workers, 16 give the cap of 8, and an unknown count,
    // reported as 0, gives 1.
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

void FramePipeline::push(RgbaBuffer frame) {
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [&] { return queue_.size() < max_waiting_; });
    queue_.emplace_back(pushed_++, std::move(frame));
    has_work_.notify_one();
}

void FramePipeline::finish() {
    {
        std::lock_guard lock(mutex_);
        // Makes a repeated call harmless, as when the destructor follows an explicit finish.
        if (closing_ && workers_.empty()) return;
        closing_ = true;
    }
    has_work_.notify_all();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
}

void FramePipeline::worker_loop() noexcept {
    for (;;) {
        std::pair<uint64_t, RgbaBuffer> item;
        {
            std::unique_lock lock(mutex_);
            has_work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            // Closing alone does not end a worker; it leaves only once the queue is empty, so
            // frames already pushed are still processed.
            if (queue_.empty()) return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        has_room_.notify_one();
        std::optional<AppError> error;
        try {
            Status status = work_(item.first, std::move(item.second));
            if (!status) error = std::move(status).error();
        } catch (const std::bad_alloc&) {
            error = AppError("Out of memory");
        } catch (...) {
            error = AppError("Unexpected failure");
        }
        if (error) {
            std::lock_guard lock(mutex_);
            // Keeps the error of the lowest frame number, not the earliest in time: if frame 7
            // fails before frame 5, frame 5's error replaces it.
            if (!first_error_index_ || item.first < *first_error_index_) {
                first_error_index_ = item.first;
                first_error_ = std::move(error);
            }
        }
    }
}

}  // namespace orv
