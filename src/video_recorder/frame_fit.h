// Fitting a captured frame into the recording's maximum size with even
// sides (the H.264 encoder's yuv420p needs them): a larger frame is scaled
// down with a triangle filter, an odd side of a smaller one is cropped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "video_recorder/recording_options.h"

namespace orv {

enum class FitKind { Unchanged, Crop, Resize };

struct FitPlan {
    FitKind kind = FitKind::Unchanged;
    FrameSize size;
};

// What happens to a frame of the given size: scaled by the smaller of the
// two ratios (32-bit float, rounded half away from zero, lowest bit
// cleared, at least 2) when a side is too large; otherwise cropped from the
// top-left corner to even sides when a side is odd.
FitPlan plan_fit(uint32_t width, uint32_t height, FrameSize max);

// Applies the plan to RGBA pixels (rows from the top, 4 bytes per pixel).
std::vector<uint8_t> apply_fit(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                               const FitPlan& plan);
// The same into `out`, which is sized to the fitted frame and keeps its
// storage when that is large enough (a frame worker's buffer).
void apply_fit(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, const FitPlan& plan,
               std::vector<uint8_t>& out);

}  // namespace orv
