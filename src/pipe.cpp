#include "pipe.h"

#include <algorithm>

namespace orv {

std::chrono::milliseconds connect_retry_delay(unsigned failed_waits) {
    using std::chrono::milliseconds;
    constexpr milliseconds first{10};
    constexpr milliseconds longest{1000};
    if (failed_waits == 0) return milliseconds{0};
    // 10 ms doubled seven times is past the cap already; no shift overflows.
    const unsigned doublings = std::min(failed_waits - 1, 7u);
    return std::min(first * (1 << doublings), longest);
}

}  // namespace orv
