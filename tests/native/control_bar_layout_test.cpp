/*
 * Pins down the geometry, labels, colours and texts of the recorder's control bar, and the text
 * stored for its sound switch. The functions under test take plain numbers and flags and return
 * values, so no window is needed. The hover tests and the status test belong together:
 * bar_element_at yields an element whose number is what status_look takes as its hover argument. A
 * change to the columns or to the element numbers therefore has to keep both in step.
 */
#include "video_recorder/control_bar_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/text.h"
#include "video_recorder/sound_switch.h"

namespace orv {
namespace {

// The bar goes 54 above the selection's top, or 10 below that top when it is less than 54, and is
// then pulled back onto the desktop given by vx, vy, vw and vh.
TEST(ControlBarPlacement, SitsAboveTheSelectionAndStaysOnTheDesktop) {
    struct Case {
        const char* what;
        int32_t x, y, vx, vy, vw, vh;
        BarPosition expected;
    };
    // Horizontally, a bar of 370 that would cross the right edge moves to 380 before that edge:
    // 1551 + 370 is 1921, past 1920, so it lands at 1540. The left side is settled last. On a
    // desktop 300 wide the right edge first gives -80, which lies left of the desktop and becomes
    // 10. A left edge equal to the desktop's own is kept without a margin, as at -1280. Vertically
    // the lowest top is 54 above the bottom, so 1026 on 1080. Near INT32_MAX, adding 370 would
    // overflow 32 bits.
    const Case cases[] = {
        {"10 pixels above", 200, 100, 0, 0, 1920, 1080, {200, 46}},
        {"top of 54 still above", 200, 54, 0, 0, 1920, 1080, {200, 0}},
        {"top of 53 goes inside", 200, 53, 0, 0, 1920, 1080, {200, 63}},
        {"top of 0 inside", 200, 0, 0, 0, 1920, 1080, {200, 10}},
        {"100 from the right edge is pulled in", 1820, 300, 0, 0, 1920, 1080, {1540, 246}},
        {"370 from the right edge keeps its left", 1550, 300, 0, 0, 1920, 1080, {1550, 246}},
        {"369 from the right edge is pulled in", 1551, 300, 0, 0, 1920, 1080, {1540, 246}},
        {"desktop narrower than the bar", 0, 300, 0, 0, 300, 1080, {10, 246}},
        {"left of the desktop", -50, 300, 0, 0, 1920, 1080, {10, 246}},
        {"monitor left of the primary", -1280, 300, -1280, 0, 2304, 800, {-1280, 246}},
        {"right edge of a desktop starting left", 900, 300, -1280, 0, 2304, 800, {644, 246}},
        // y is compared with 54 itself: on a desktop above the primary the
        // bar still goes inside a selection whose top is near 0.
        {"desktop above the primary", 200, 20, 0, -600, 1920, 1680, {200, 30}},
        {"selection above y 0 on a desktop above", 200, -500, 0, -600, 1920, 1680, {200, -490}},
        {"lowest bar that fits", 200, 1070, 0, 0, 1920, 1080, {200, 1016}},
        {"reaching below the desktop", 200, 2000, 0, 0, 1920, 1080, {200, 1026}},
        {"inside and below the bottom edge", 200, 40, 0, 0, 1920, 60, {200, 6}},
        {"desktop lower than the bar", 200, 20, 0, 0, 1920, 30, {200, 10}},
        {"no overflow near the range end",
         INT32_MAX - 10,
         300,
         0,
         0,
         INT32_MAX,
         1080,
         {INT32_MAX - 380, 246}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(control_bar_position(c.x, c.y, c.vx, c.vy, c.vw, c.vh), c.expected) << c.what;
    }
}

// The ranges join without a hole from 0 to 65535, so every possible x is checked. Buttons stop one
// short of their right edge, as Sound does at 83 with its edge at 84, while Status still answers
// at 364.
TEST(ControlBarHover, ColumnsByXWithGapsBetweenThem) {
    struct Range {
        uint16_t first, last;
        BarElement element;
    };
    const Range ranges[] = {
        {0, 5, BarElement::None},     {6, 83, BarElement::Sound},     {84, 87, BarElement::None},
        {88, 173, BarElement::Pause}, {174, 177, BarElement::None},   {178, 251, BarElement::Stop},
        {252, 255, BarElement::None}, {256, 364, BarElement::Status}, {365, 65535, BarElement::None},
    };
    for (const auto& range : ranges) {
        // The counter is wider than the coordinate on purpose: a uint16_t would wrap from 65535 to
        // 0 and the last range would never end.
        for (uint32_t x = range.first; x <= range.last; ++x) {
            ASSERT_EQ(bar_element_at(static_cast<uint16_t>(x)), range.element) << "x " << x;
        }
    }
}

TEST(ControlBarHover, SweepAcrossTheBarVisitsEveryElementWithNothingBetween) {
    std::vector<uint32_t> seen;
    for (uint16_t x = 0; x < CONTROL_BAR_WIDTH; ++x) {
        const auto value = static_cast<uint32_t>(bar_element_at(x));
        // Records a value only when it changes, so the list shows the order of the elements and
        // not their widths.
        if (seen.empty() || seen.back() != value) seen.push_back(value);
    }
    // The numbers themselves matter: 0 is none, then sound, pause, stop and status from 1 to 4.
    // The closing 0 shows that the bar extends beyond the status panel.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 0, 2, 0, 3, 0, 4, 0}));
}

TEST(ControlBarLayout, TextSitsSevenPixelsBelowTheTopOfEachElement) {
    // A rectangle is left, top, right and bottom. Left and right are the same as for the hover
    // columns, so text is centred or clipped within the element the pointer hits.
    EXPECT_EQ(text_rect(SOUND_BUTTON_RECT), (BarRect{6, 12, 84, 39}));
    EXPECT_EQ(text_rect(PAUSE_BUTTON_RECT), (BarRect{88, 12, 174, 39}));
    EXPECT_EQ(text_rect(STOP_BUTTON_RECT), (BarRect{178, 12, 252, 39}));
    EXPECT_EQ(text_rect(STATUS_PANEL_RECT), (BarRect{256, 12, 364, 39}));
}

// The sound and pause looks take the state first and the hover flag second. Hovering changes only
// the two colours and leaves the label alone.
TEST(ControlBarButtons, LabelsAndColoursByStateAndHover) {
    struct Case {
        const char* what;
        ButtonLook look;
        const char* label;
        size_t label_bytes;
        size_t utf16_units;  // characters beyond U+FFFF take two
        uint32_t fill, frame;
    };
    // The counts can be followed by hand: the label for sound on has a four-byte microphone, a
    // three-byte variation selector and five ASCII characters, so 12 bytes. In UTF-16 the
    // microphone takes two units and the selector one, which makes 8.
    const Case cases[] = {
        {"sound on", sound_button_look(true, false), "[\U0001F399\uFE0F ON]", 12, 8, 0x1A491E, 0x29A832},
        {"sound on hovered", sound_button_look(true, true), "[\U0001F399\uFE0F ON]", 12, 8, 0x24632B,
         0x3EE04A},
        {"sound off", sound_button_look(false, false), "[\U0001F507 OFF]", 10, 8, 0x2B2B2B, 0x555555},
        {"sound off hovered", sound_button_look(false, true), "[\U0001F507 OFF]", 10, 8, 0x444444, 0x888888},
        {"pause", pause_button_look(false, false), "[\u23F8 Pause]", 11, 9, 0x0E223D, 0x28528A},
        {"pause hovered", pause_button_look(false, true), "[\u23F8 Pause]", 11, 9, 0x15325A, 0x376FB8},
        {"resume", pause_button_look(true, false), "[\u25B6 Resume]", 12, 10, 0x70450A, 0xD18B1B},
        {"resume hovered", pause_button_look(true, true), "[\u25B6 Resume]", 12, 10, 0x9C600E, 0xFAA521},
        {"stop", stop_button_look(false), "[\u23F9 Stop]", 10, 8, 0x7E1C1E, 0xB82D30},
        {"stop hovered", stop_button_look(true), "[\u23F9 Stop]", 10, 8, 0xB8282B, 0xFF4145},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.look.label, c.label) << c.what;
        // The variation selector is invisible in an editor, so losing it from both strings would
        // go unnoticed without the counts.
        EXPECT_EQ(c.look.label.size(), c.label_bytes) << c.what;
        EXPECT_EQ(utf8_to_utf16(c.look.label).size(), c.utf16_units) << c.what;
        EXPECT_EQ(c.look.fill, colour_hex(c.fill)) << c.what;
        EXPECT_EQ(c.look.frame, colour_hex(c.frame)) << c.what;
    }
}

// Hover values 1 to 3 show what a click would do, so the hint flips with the state: sound on
// offers to mute. Over nothing or over the panel itself (0 and 4), a pause hides the countdown.
// The largest uint32_t shows that the seconds are printed unsigned.
TEST(ControlBarStatus, HintForTheHoveredButtonOtherwiseStateAndCountdown) {
    struct Case {
        uint32_t hover;
        bool sound_on, paused;
        uint32_t remaining;
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {
        {1, true, false, 60, "Mute Sound", 0x70FF70},
        {1, false, true, 60, "Unmute Sound", 0x70FF70},
        {2, true, false, 60, "Pause (P)", 0x70E0FF},
        {2, true, true, 60, "Resume (P)", 0x70E0FF},
        {3, true, false, 60, "Finish & Save", 0xFF7070},
        {3, true, true, 60, "Finish & Save", 0xFF7070},
        {0, true, true, 42, "\u275A\u275A PAUSED", 0xFAA521},
        {4, false, true, 42, "\u275A\u275A PAUSED", 0xFAA521},
        {0, true, false, 60, "\u25CF REC (60s)", 0xFFFFFF},
        {4, true, false, 7, "\u25CF REC (7s)", 0xFFFFFF},
        {0, false, false, 0, "\u25CF REC (0s)", 0xFFFFFF},
        {0, true, false, 4294967295u, "\u25CF REC (4294967295s)", 0xFFFFFF},
    };
    for (const auto& c : cases) {
        const StatusLook look = status_look(c.hover, c.sound_on, c.paused, c.remaining);
        EXPECT_EQ(look.text, c.text) << c.hover << " " << c.sound_on << " " << c.paused;
        EXPECT_EQ(look.colour, colour_hex(c.colour)) << c.text;
    }
}

// The text is the bare word with no line feed, and the file name is fixed as well, so that a
// choice stored earlier can still be found and read.
TEST(SoundSwitchFile, HoldsExactlyTrueOrFalse) {
    EXPECT_EQ(sound_switch_text(true), "true");
    EXPECT_EQ(sound_switch_text(false), "false");
    EXPECT_EQ(SOUND_SWITCH_FILE_NAME, ".orvindale_video_settings");
}

}  // namespace
}  // namespace orv
