/*
 * Runs run_in_order with small work and consume callbacks and checks what its callers rely on:
 * values arrive in index order, the number of items in flight stays within the window, and the
 * first failure in order ends the run. Work callbacks run on several threads at once, so what they
 * share is atomic or under a mutex. The consumed vectors have no lock, so the tests depend on
 * consume calls not overlapping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "video_recorder/ordered_work.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// Waits for `done` to become true; false when it has not by `deadline`.
template <class Done>
bool eventually(std::chrono::steady_clock::time_point deadline, Done done) {
    // The condition is tested before the clock, so one that already holds succeeds even after the
    // deadline.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(RunInOrder, EveryValueIsConsumedOnceInOrder) {
    struct Case {
        uint64_t count;
        unsigned threads;
        size_t window;
    };
    // No thread at all leaves the work to the calling thread; a window of 0
    // counts as 1.
    for (const Case c : {Case{0, 4, 8}, Case{1, 4, 8}, Case{500, 0, 4}, Case{500, 1, 1}, Case{500, 3, 0},
                         Case{500, 8, 2}, Case{500, 8, 16}}) {
        SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.threads) + " threads, window " +
                     std::to_string(c.window));
        std::vector<uint64_t> consumed;
        Status s = run_in_order<uint64_t>(
            c.count, c.threads, c.window, [](uint64_t i) -> Result<uint64_t> { return i * i; },
            [&](uint64_t i, uint64_t&& value) -> Status {
                // A value paired with the wrong index ends the run with an error that names both.
                if (value != i * i)
                    return AppError("value " + std::to_string(value) + " for item " + std::to_string(i));
                consumed.push_back(i);
                return {};
            });
        ASSERT_TRUE(s) << s.error().to_string();
        ASSERT_EQ(consumed.size(), c.count);
        for (uint64_t i = 0; i < c.count; ++i) ASSERT_EQ(consumed[i], i);
    }
}

TEST(RunInOrder, AnItemThatFinishesEarlyWaitsForTheOnesBeforeIt) {
    // Item 0 finishes only after item 1 has: the values still come in order.
    std::mutex mutex;
    std::condition_variable changed;
    bool second_done = false;
    std::vector<uint64_t> consumed;
    Status s = run_in_order<uint64_t>(
        20, 2, 4,
        [&](uint64_t i) -> Result<uint64_t> {
            // Item 0 keeps one of the two threads, so the other must run item 1. Waiting releases
            // the mutex, which lets item 1 in, and the predicate covers a notification sent before
            // the wait began. The time limit turns a hang into an error.
            std::unique_lock lock(mutex);
            if (i == 0 && !changed.wait_for(lock, 20s, [&] { return second_done; }))
                return AppError("item 1 never ran");
            if (i == 1) second_done = true;
            changed.notify_all();
            return i;
        },
        [&](uint64_t i, uint64_t&& value) -> Status {
            EXPECT_EQ(i, value);
            consumed.push_back(value);
            return {};
        });
    ASSERT_TRUE(s) << s.error().to_string();
    std::vector<uint64_t> expected(20);
    for (uint64_t i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(consumed, expected);
}

TEST(RunInOrder, ItemsTakenAndNotYetConsumedNeverExceedTheWindow) {
    constexpr uint64_t COUNT = 200;
    constexpr size_t WINDOW = 3;
    std::atomic<size_t> live{0}, most{0};
    // One deadline for the whole run, so that a window that never fills
    // fails the test once instead of waiting at every item.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    Status s = run_in_order<int>(
        COUNT, 8, WINDOW,
        [&](uint64_t) -> Result<int> {
            const size_t now = ++live;
            size_t seen = most.load();
            // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop
            // ends once this thread has stored its count or another has stored one at least as
            // high.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            return 0;
        },
        [&](uint64_t i, int&&) -> Status {
            // The threads fill the window while this item is being consumed.
            const size_t full = std::min<uint64_t>(WINDOW, COUNT - i);
            if (!eventually(deadline, [&] { return live.load() >= full; }))
                return AppError("the window never filled");
            // An item counts as live until this point, so a run that freed its place before
            // consuming it could push the maximum to 4.
            --live;
            return {};
        });
    ASSERT_TRUE(s) << s.error().to_string();
    // Equality checks both sides: the window was never exceeded and was really used in full.
    EXPECT_EQ(most.load(), WINDOW);
}

TEST(RunInOrder, TheFirstFailureInOrderEndsTheRun) {
    enum class Failure { ItemError, ItemThrows, ConsumeError };
    struct Case {
        Failure failure;
        std::string error;
    };
    constexpr uint64_t FAILING = 5;
    constexpr size_t WINDOW = 6;
    for (const Case& c :
         {Case{Failure::ItemError, "item 5 failed"}, Case{Failure::ItemThrows, "Out of memory"},
          Case{Failure::ConsumeError, "consume 5 failed"}}) {
        SCOPED_TRACE(c.error);
        std::atomic<uint64_t> highest_taken{0};
        std::vector<uint64_t> consumed;
        Status s = run_in_order<uint64_t>(
            1000, 4, WINDOW,
            [&](uint64_t i) -> Result<uint64_t> {
                uint64_t seen = highest_taken.load();
                while (i > seen && !highest_taken.compare_exchange_weak(seen, i)) {
                }
                if (i == FAILING && c.failure == Failure::ItemError) return AppError("item 5 failed");
                // An exception in a work callback must come back as an error Status and not escape
                // from its thread.
                if (i == FAILING && c.failure == Failure::ItemThrows) throw std::bad_alloc();
                return i;
            },
            [&](uint64_t i, uint64_t&&) -> Status {
                if (i == FAILING && c.failure == Failure::ConsumeError) return AppError("consume 5 failed");
                consumed.push_back(i);
                return {};
            });
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().to_string(), c.error);
        // Later items may already have been computed, but none of them may reach consume.
        EXPECT_EQ(consumed, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
        // Nothing beyond the window of the failing item was started.
        EXPECT_LT(highest_taken.load(), FAILING + WINDOW);
    }
}

}  // namespace
}  // namespace orv
