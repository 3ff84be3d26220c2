#include "video_recorder/frame_buffer_pool.h"

#include <utility>

namespace orv {

std::vector<uint8_t> FrameBufferPool::take() {
    std::lock_guard lock(mutex_);
    if (kept_.empty()) return {};
    std::vector<uint8_t> buffer = std::move(kept_.back());
    kept_.pop_back();
    return buffer;
}

void FrameBufferPool::give_back(std::vector<uint8_t> buffer) {
    if (buffer.capacity() == 0) return;
    std::vector<uint8_t> freed;  // released outside the lock
    std::lock_guard lock(mutex_);
    if (kept_.size() < capacity_) {
        kept_.push_back(std::move(buffer));
    } else {
        freed = std::move(buffer);
    }
}

void FrameBufferPool::clear() {
    std::vector<std::vector<uint8_t>> freed;
    {
        std::lock_guard lock(mutex_);
        freed.swap(kept_);
    }
}

size_t FrameBufferPool::kept() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

}  // namespace orv
