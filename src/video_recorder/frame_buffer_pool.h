// Pixel storage handed back by the frame workers for the frame loop to
// capture into, so a recording does not allocate, fault in and zero a fresh
// frame-sized buffer for every frame. Bounded: a buffer handed back while
// the pool is full is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace orv {

class FrameBufferPool {
public:
    explicit FrameBufferPool(size_t capacity) : capacity_(capacity) { kept_.reserve(capacity); }
    FrameBufferPool(const FrameBufferPool&) = delete;
    FrameBufferPool& operator=(const FrameBufferPool&) = delete;

    // A buffer handed back earlier (its contents are stale), or an empty one.
    std::vector<uint8_t> take();
    // Keeps the buffer for a later take while there is room; an empty one
    // (no storage) is dropped.
    void give_back(std::vector<uint8_t> buffer);
    // Frees every buffer kept.
    void clear();

    size_t capacity() const { return capacity_; }
    size_t kept() const;

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> kept_;
};

}  // namespace orv
