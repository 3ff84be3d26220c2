#include "video_recorder/frame_pipeline.h"

#include <algorithm>

namespace orv {

FramePipeline::FramePipeline(unsigned workers, size_t max_waiting, Work work)
    : max_waiting_(std::max<size_t>(max_waiting, 1)), pool_(pool_capacity(std::max(workers, 1u))) {
    start(workers, [&work] { return work; });
}

FramePipeline::FramePipeline(unsigned workers, size_t max_waiting, const WorkFactory& make_work)
    : max_waiting_(std::max<size_t>(max_waiting, 1)), pool_(pool_capacity(std::max(workers, 1u))) {
    start(workers, make_work);
}

void FramePipeline::start(unsigned workers, const WorkFactory& make_work) {
    workers = std::max(workers, 1u);
    // Made before any thread starts and never resized: each worker holds a
    // reference to its own.
    works_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) works_.push_back(make_work());
    wake_ = std::make_unique<std::condition_variable[]>(workers);
    woken_.assign(workers, 0);
    idle_.reserve(workers);
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this, i] { worker_loop(i, works_[i]); });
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
    if (!idle_.empty()) {
        const unsigned id = idle_.back();
        idle_.pop_back();
        woken_[id] = 1;
        wake_[id].notify_one();
    }
}

void FramePipeline::finish() {
    {
        std::lock_guard lock(mutex_);
        if (closing_ && workers_.empty()) return;
        closing_ = true;
        for (size_t i = 0; i < workers_.size(); ++i) wake_[i].notify_one();
    }
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    // The workers' own buffers and the pool go before the output is made.
    works_.clear();
    pool_.clear();
}

void FramePipeline::worker_loop(unsigned id, Work& work) noexcept {
    for (;;) {
        std::pair<uint64_t, RgbaBuffer> item;
        {
            std::unique_lock lock(mutex_);
            while (queue_.empty() && !closing_) {
                idle_.push_back(id);
                wake_[id].wait(lock, [&] { return woken_[id] || closing_; });
                if (woken_[id]) {
                    woken_[id] = 0;  // push took this worker off the idle list
                } else {
                    std::erase(idle_, id);
                }
            }
            if (queue_.empty()) return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        has_room_.notify_one();
        std::optional<AppError> error;
        try {
            Status status = work(item.first, item.second);
            if (!status) error = std::move(status).error();
        } catch (const std::bad_alloc&) {
            error = AppError("Out of memory");
        } catch (...) {
            error = AppError("Unexpected failure");
        }
        pool_.give_back(std::move(item.second.pixels));
        if (error) {
            std::lock_guard lock(mutex_);
            if (!first_error_index_ || item.first < *first_error_index_) {
                first_error_index_ = item.first;
                first_error_ = std::move(error);
            }
        }
    }
}

}  // namespace orv
