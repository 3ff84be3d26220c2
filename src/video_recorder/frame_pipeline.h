// Frames handed from the frame loop to worker threads as they arrive, so a
// recording never holds more than a few raw frames: each worker fits and
// compresses its frame (into a frame file) while the loop captures the next.
// The queue is short and bounded; a full queue makes the loop wait, which
// lowers the frame rate rather than building a backlog.
//
// A frame's pixel storage goes back to a small pool once its work is done,
// and the loop captures the next frame into it. A new frame wakes the worker
// that went idle last, so at a rate that few workers keep up with, only
// those few touch frames and only their buffers stay in use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/app_error.h"
#include "capture.h"
#include "video_recorder/frame_buffer_pool.h"

namespace orv {

class FramePipeline {
public:
    // `work` runs on the workers, once per frame, with the frame's place in
    // capture order (from 0). Whatever pixel storage the frame still holds
    // afterwards goes back to the pool (the work may hand it back earlier).
    using Work = std::function<Status(uint64_t index, RgbaBuffer& frame)>;
    // Makes one worker's own `Work`, which only that worker calls, so it can
    // keep buffers from one frame to the next.
    using WorkFactory = std::function<Work()>;

    // One `work` shared by every worker; it may run for several frames at once.
    FramePipeline(unsigned workers, size_t max_waiting, Work work);
    FramePipeline(unsigned workers, size_t max_waiting, const WorkFactory& make_work);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Storage for the next frame's pixels: one a finished frame left, or none.
    std::vector<uint8_t> take_buffer() { return pool_.take(); }
    // Hands storage to the pool early (a work that no longer needs its frame).
    void give_back(std::vector<uint8_t> buffer) { pool_.give_back(std::move(buffer)); }

    // Queues the next frame in capture order; waits while the queue is full.
    void push(RgbaBuffer frame);
    // Frames pushed so far.
    uint64_t count() const { return pushed_; }
    // Waits until every queued frame has been worked on, ends the workers and
    // frees their works (with whatever buffers they keep) and the pool.
    void finish();
    // After finish: the error of the earliest frame whose work failed.
    const std::optional<AppError>& first_error() const { return first_error_; }

    // Worker threads for this machine: all but one core, at least 1, at most 8.
    static unsigned default_workers();
    // The pool's bound for a number of workers: one buffer per worker, one
    // being captured into and one waiting in the queue.
    static size_t pool_capacity(unsigned workers) { return size_t{workers} + 2; }

private:
    void start(unsigned workers, const WorkFactory& make_work);
    void worker_loop(unsigned id, Work& work) noexcept;

    size_t max_waiting_;
    FrameBufferPool pool_;
    std::vector<Work> works_;
    std::mutex mutex_;
    std::condition_variable has_room_;
    // One wake-up per worker; idle_ lists the idle workers, the latest last.
    std::unique_ptr<std::condition_variable[]> wake_;
    std::vector<char> woken_;
    std::vector<unsigned> idle_;
    std::deque<std::pair<uint64_t, RgbaBuffer>> queue_;
    bool closing_ = false;
    uint64_t pushed_ = 0;
    std::optional<uint64_t> first_error_index_;
    std::optional<AppError> first_error_;
    std::vector<std::thread> workers_;
};

}  // namespace orv
