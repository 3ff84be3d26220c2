/*
 * Turns the recorder's state and coordinates into plain values for a painter: a corner for the
 * bar, the element under the pointer, labels, colours and status text. Nothing is stored between
 * calls, so the same arguments give the same result. The element found from x comes back as the
 * hover value that picks the status hint.
 */
#include "video_recorder/control_bar_layout.h"

namespace orv {

BarRect text_rect(const BarRect& painted) {
    return {painted.left, painted.top + 7, painted.right, painted.bottom};
}

BarPosition control_bar_position(int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t vw, int32_t vh) {
    // 64-bit sums: a selection near the ends of the coordinate range must
    // not wrap around.
    const int64_t right_edge = int64_t{vx} + vw;
    const int64_t bottom_edge = int64_t{vy} + vh;

    // The left-edge check runs last, so it wins on a narrow desktop. With vx 0 and vw 1920, x =
    // 1700 would end at 2070, so left becomes 1540.
    int64_t left = x;
    if (int64_t{x} + CONTROL_BAR_WIDTH > right_edge) left = right_edge - (CONTROL_BAR_WIDTH + 10);
    if (left < vx) left = int64_t{vx} + 10;

    int64_t top = int64_t{y} - (CONTROL_BAR_HEIGHT + 10);
    // Tested against 0, not vy: y = 40 gives 50, and a negative y also puts the bar inside the
    // selection.
    if (y < CONTROL_BAR_HEIGHT + 10) top = int64_t{y} + 10;
    if (top + CONTROL_BAR_HEIGHT > bottom_edge) top = bottom_edge - (CONTROL_BAR_HEIGHT + 10);
    if (top < vy) top = int64_t{vy} + 10;

    return {static_cast<int32_t>(left), static_cast<int32_t>(top)};
}

// Bounds are inclusive; the gaps, such as 84 to 87, give None.
BarElement bar_element_at(uint16_t x) {
    if (x >= 6 && x <= 83) return BarElement::Sound;
    if (x >= 88 && x <= 173) return BarElement::Pause;
    if (x >= 178 && x <= 251) return BarElement::Stop;
    if (x >= 256 && x <= 364) return BarElement::Status;
    return BarElement::None;
}

ButtonLook sound_button_look(bool sound_on, bool hovered) {
    if (sound_on) {
        return {"[\xF0\x9F\x8E\x99\xEF\xB8\x8F ON]", colour_hex(hovered ? 0x24632B : 0x1A491E),
                colour_hex(hovered ? 0x3EE04A : 0x29A832)};
    }
    return {"[\xF0\x9F\x94\x87 OFF]", colour_hex(hovered ? 0x444444 : 0x2B2B2B),
            colour_hex(hovered ? 0x888888 : 0x555555)};
}

ButtonLook pause_button_look(bool paused, bool hovered) {
    if (paused) {
        return {"[\xE2\x96\xB6 Resume]", colour_hex(hovered ? 0x9C600E : 0x70450A),
                colour_hex(hovered ? 0xFAA521 : 0xD18B1B)};
    }
    return {"[\xE2\x8F\xB8 Pause]", colour_hex(hovered ? 0x15325A : 0x0E223D),
            colour_hex(hovered ? 0x376FB8 : 0x28528A)};
}

ButtonLook stop_button_look(bool hovered) {
    return {"[\xE2\x8F\xB9 Stop]", colour_hex(hovered ? 0xB8282B : 0x7E1C1E),
            colour_hex(hovered ? 0xFF4145 : 0xB82D30)};
}

StatusLook status_look(uint32_t hover, bool sound_on, bool paused, uint32_t remaining_secs) {
    // A hovered button's hint takes precedence over the paused text; None, Status and unknown
    // values fall through to it or the countdown.
    switch (static_cast<BarElement>(hover)) {
        case BarElement::Sound:
            return {sound_on ? "Mute Sound" : "Unmute Sound", colour_hex(0x70FF70)};
        case BarElement::Pause:
            return {paused ? "Resume (P)" : "Pause (P)", colour_hex(0x70E0FF)};
        case BarElement::Stop:
            return {"Finish & Save", colour_hex(0xFF7070)};
        default:
            break;
    }
    if (paused) return {"\xE2\x9D\x9A\xE2\x9D\x9A PAUSED", colour_hex(0xFAA521)};
    return {"\xE2\x97\x8F REC (" + std::to_string(remaining_secs) + "s)", colour_hex(0xFFFFFF)};
}

}  // namespace orv
