// Timing helpers the Windows benchmarks share.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace orv::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle value; negative when there is none.
inline double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Finer than the tests' wait: the figures are a few milliseconds apart.
template <class F>
bool poll(F condition, int timeout_ms) {
    const auto start = Clock::now();
    while (ms_since(start) < timeout_ms) {
        if (condition()) return true;
        Sleep(1);
    }
    return false;
}

// The overlay window when it is visible.
inline HWND visible_overlay() {
    HWND overlay = FindWindowW(L"OrvindaleOverlayClass", nullptr);
    return overlay && IsWindowVisible(overlay) ? overlay : nullptr;
}

}  // namespace orv::bench
