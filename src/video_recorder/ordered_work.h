// Work on numbered items spread over several threads, with the results
// taken in number order on the calling thread. Each thread takes the next
// item as soon as it is free, so the threads drift out of step and their
// short memory peaks (reading an item in) rarely fall together, and no
// thread waits for the slowest of a batch.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/app_error.h"

namespace orv {

// Runs `produce(i)` for every i in [0, count) on up to `threads` threads and
// hands each value to `consume(i, value)` on the calling thread, in the
// order of i. At most `window` items are taken and not yet consumed at any
// time, which bounds the memory their values hold. The first failure in
// order (an item's error, or consume's) ends the run and is returned; items
// after it are not consumed. A produce that throws counts as out of memory.
// Threads that cannot be started leave fewer; with none, the calling thread
// does all the work itself.
template <class T, class Produce, class Consume>
Status run_in_order(uint64_t count, unsigned threads, size_t window, Produce produce, Consume consume) {
    const auto produce_one = [&produce](uint64_t i) noexcept -> Result<T> {
        try {
            return produce(i);
        } catch (...) {
            return AppError("Out of memory");
        }
    };
    window = window < 1 ? 1 : window;

    struct Shared {
        std::mutex mutex;
        std::condition_variable has_room, has_result;
        uint64_t next_taken = 0, consumed = 0;
        bool stopped = false;
        std::vector<std::optional<Result<T>>> slots;
    } shared;
    shared.slots.resize(window);

    const auto work = [&]() noexcept {
        std::unique_lock lock(shared.mutex);
        for (;;) {
            shared.has_room.wait(lock, [&] {
                return shared.stopped || shared.next_taken >= count ||
                       shared.next_taken < shared.consumed + window;
            });
            if (shared.stopped || shared.next_taken >= count) return;
            const uint64_t i = shared.next_taken++;
            lock.unlock();
            Result<T> value = produce_one(i);
            lock.lock();
            shared.slots[i % window].emplace(std::move(value));
            shared.has_result.notify_all();
        }
    };

    // Joins the threads on every way out, after telling them to stop.
    struct Threads {
        Shared& shared;
        std::vector<std::thread> list;
        ~Threads() {
            {
                std::lock_guard lock(shared.mutex);
                shared.stopped = true;
            }
            shared.has_room.notify_all();
            for (auto& t : list) t.join();
        }
    } pool{shared, {}};
    for (unsigned k = 0; k < threads && k < count; ++k) {
        // A thread that cannot be started, or no room to keep it, adds none.
        try {
            pool.list.emplace_back(work);
        } catch (...) {
            break;
        }
    }

    for (uint64_t i = 0; i < count; ++i) {
        std::optional<Result<T>> value;
        if (pool.list.empty()) {
            value.emplace(produce_one(i));
        } else {
            std::unique_lock lock(shared.mutex);
            auto& slot = shared.slots[i % window];
            shared.has_result.wait(lock, [&] { return slot.has_value(); });
            value.emplace(std::move(*slot));
            slot.reset();
        }
        if (!*value) return std::move(*value).error();
        if (Status s = consume(i, std::move(**value)); !s) return s;
        value.reset();
        // Only now is the item's room free for a later one.
        if (!pool.list.empty()) {
            {
                std::lock_guard lock(shared.mutex);
                shared.consumed = i + 1;
            }
            shared.has_room.notify_all();
        }
    }
    return {};
}

}  // namespace orv
