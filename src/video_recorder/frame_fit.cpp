#include "video_recorder/frame_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace orv {

namespace {

// side * scale rounded half away from zero, saturated into 32 bits, made
// even and at least 2.
uint32_t scaled_side(uint32_t side, float scale) {
    float value = std::round(static_cast<float>(side) * scale);
    uint32_t whole;
    // Written as a negation so that NaN, which fails every comparison, also ends up here instead
    // of in the cast.
    if (!(value > 0.0f)) {
        whole = 0;
    } else if (value >= 4294967296.0f) {
        // The bound is 2^32 because a float cannot hold 4294967295 exactly; converting a value
        // this large to 32 bits would be undefined.
        whole = std::numeric_limits<uint32_t>::max();
    } else {
        whole = static_cast<uint32_t>(value);
    }
    whole &= ~uint32_t{1};
    return std::max<uint32_t>(whole, 2);
}

}  // namespace

FitPlan plan_fit(uint32_t width, uint32_t height, FrameSize max) {
    if (width > max.width || height > max.height) {
        // The smaller ratio makes both sides fit. For 2560x1600 into 1920x1080 the ratios are 0.75
        // and 0.675, giving 1728x1080. For 1921x1080 the height becomes 1079.4, rounds to 1079 and
        // drops to 1078 to be even.
        float scale = std::min(static_cast<float>(max.width) / static_cast<float>(width),
                               static_cast<float>(max.height) / static_cast<float>(height));
        return {FitKind::Resize, {scaled_side(width, scale), scaled_side(height, scale)}};
    }
    if ((width | height) & 1u) {
        return {FitKind::Crop, {width & ~uint32_t{1}, height & ~uint32_t{1}}};
    }
    return {FitKind::Unchanged, {width, height}};
}

std::vector<uint8_t> apply_fit(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                               const FitPlan& plan) {
    std::vector<uint8_t> out;
    apply_fit(width, height, rgba, plan, out);
    return out;
}

void apply_fit(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, const FitPlan& plan,
               std::vector<uint8_t>& out) {
    const size_t out_row = size_t{plan.size.width} * 4;
    switch (plan.kind) {
        case FitKind::Unchanged:
            out.assign(rgba.begin(), rgba.end());
            return;
        case FitKind::Crop: {
            out.resize(out_row * plan.size.height);
            const size_t in_row = size_t{width} * 4;
            for (uint32_t y = 0; y < plan.size.height; ++y) {
                std::memcpy(out.data() + y * out_row, rgba.data() + y * in_row, out_row);
            }
            return;
        }
        case FitKind::Resize: {
            out.resize(out_row * plan.size.height);
            stbir_resize_uint8_generic(
                rgba.data(), static_cast<int>(width), static_cast<int>(height),
                static_cast<int>(size_t{width} * 4), out.data(), static_cast<int>(plan.size.width),
                static_cast<int>(plan.size.height), static_cast<int>(out_row), 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
            return;
        }
    }
    out.clear();
}

}  // namespace orv
