// One colour type for every painted window, portable so that the tables of
// colours are tested natively. Written in code as 0xRRGGBB.
#pragma once

#include <cstdint>

namespace orv {

struct Colour {
    uint8_t r, g, b;
    friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour colour_hex(uint32_t rrggbb) {
    return {static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8),
            static_cast<uint8_t>(rrggbb)};
}

}  // namespace orv
