/*
 * Checks the pause between connection attempts: none at first, then 10 ms doubling up to a second.
 */
#include "pipe.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orv {
namespace {

using std::chrono::milliseconds;

TEST(PipeConnectRetry, RestGrowsWithFailuresInARowUpToASecond) {
    struct Case {
        unsigned failed_waits;
        milliseconds delay;
    };
    // Seven failures give 10 * 2^6 = 640 ms; an eighth would give 1280 and is capped. The largest
    // count must not overflow the doubling.
    const Case cases[] = {
        {0, milliseconds{0}},    {1, milliseconds{10}},    {2, milliseconds{20}},
        {3, milliseconds{40}},   {7, milliseconds{640}},   {8, milliseconds{1000}},
        {9, milliseconds{1000}}, {40, milliseconds{1000}}, {0xFFFFFFFFu, milliseconds{1000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connect_retry_delay(c.failed_waits), c.delay) << c.failed_waits;
    }
}

}  // namespace
}  // namespace orv
