#include "bin/settings/settings_controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings.h"

namespace orv {
namespace {

TEST(SettingsSelections, ResolutionFpsAndCompressionRules) {
    const std::pair<std::string, int> resolutions[] = {
        {"800x800", 0},   {"1280x720", 1}, {"1280 x 720", 1},  {"1920x1080", 2}, {"1920 x 1080", 2},
        {"1920X1080", 0}, {"640x480", 0},  {"1280  x 720", 0}, {" 1280x720", 0}, {"", 0},
    };
    for (const auto& [text, item] : resolutions) EXPECT_EQ(resolution_item(text), item) << text;

    EXPECT_EQ(fps_item(60), 1);
    EXPECT_EQ(fps_item(30), 0);
    EXPECT_EQ(fps_item(45), 0);
    EXPECT_EQ(fps_item(0), 0);

    const std::string lossless(IMAGE_COMPRESSION_LOSSLESS);
    EXPECT_EQ(compression_item(lossless), 1);
    EXPECT_EQ(compression_item(lossless + " "), 0);
    EXPECT_EQ(compression_item("Lossless"), 0);
    EXPECT_EQ(compression_item(IMAGE_COMPRESSION_PALETTE), 0);
    EXPECT_EQ(compression_item("anything else"), 0);
}

TEST(SettingsSelections, SaveWritesTheCanonicalValueOfEachItem) {
    EXPECT_EQ(resolution_for_item(0), "800x800");
    EXPECT_EQ(resolution_for_item(1), "1280x720");
    EXPECT_EQ(resolution_for_item(2), "1920x1080");
    EXPECT_EQ(resolution_for_item(-1), "800x800");  // no selection
    EXPECT_EQ(fps_for_item(1), 60u);
    EXPECT_EQ(fps_for_item(0), 30u);
    EXPECT_EQ(fps_for_item(-1), 30u);
    EXPECT_EQ(compression_for_item(1), IMAGE_COMPRESSION_LOSSLESS);
    EXPECT_EQ(compression_for_item(0), IMAGE_COMPRESSION_PALETTE);
    EXPECT_EQ(compression_for_item(-1), IMAGE_COMPRESSION_PALETTE);

    // A loaded text goes through its item: what the window shows is what is saved.
    EXPECT_EQ(resolution_for_item(resolution_item("1280 x 720")), "1280x720");
    EXPECT_EQ(resolution_for_item(resolution_item("640x480")), "800x800");
    EXPECT_EQ(fps_for_item(fps_item(45)), 30u);
    EXPECT_EQ(compression_for_item(compression_item("png-best")), IMAGE_COMPRESSION_PALETTE);
}

TEST(SettingsSelections, HotkeyBoxTextTrimmedOrDefault) {
    EXPECT_EQ(hotkey_text_for_box(" Ctrl + J ", "PrintScreen"), "Ctrl + J");
    EXPECT_EQ(hotkey_text_for_box("\tAlt + F4\xE3\x80\x80", "PrintScreen"), "Alt + F4");
    EXPECT_EQ(hotkey_text_for_box("", "PrintScreen"), "PrintScreen");
    EXPECT_EQ(hotkey_text_for_box(" \t\xC2\xA0", "Ctrl + PrintScreen"), "Ctrl + PrintScreen");
}

TEST(SettingsLayout, MovesOnlyWhatFitsTheSize) {
    const SettingsLayout first = settings_layout(640, 490);
    EXPECT_EQ(first.tabs, (ControlRect{16, 52, 608, 390}));
    EXPECT_EQ(first.save, (ControlRect{382, 444, 124, 34}));
    EXPECT_EQ(first.cancel, (ControlRect{518, 444, 106, 34}));

    const SettingsLayout narrow = settings_layout(40, 490);
    EXPECT_FALSE(narrow.tabs || narrow.save || narrow.cancel);

    const SettingsLayout mid = settings_layout(200, 490);
    EXPECT_EQ(mid.tabs, (ControlRect{16, 52, 168, 390}));
    EXPECT_FALSE(mid.save || mid.cancel);

    const SettingsLayout minimised = settings_layout(0, 0);
    EXPECT_FALSE(minimised.tabs || minimised.save || minimised.cancel);

    // the limits themselves
    EXPECT_TRUE(settings_layout(41, 101).tabs);
    EXPECT_FALSE(settings_layout(41, 100).tabs);
    EXPECT_TRUE(settings_layout(201, 41).save);
    EXPECT_FALSE(settings_layout(201, 40).save);
    EXPECT_FALSE(settings_layout(201, 100).tabs);
}

TEST(SettingsPainting, VersionTextAndItsRectangle) {
    EXPECT_EQ(settings_version_text(), "v1.3.4");
    EXPECT_EQ(settings_version_rect(640), (TextRect{300, 12, 620, 44}));
    EXPECT_EQ(settings_version_rect(41), (TextRect{300, 12, 21, 44}));
    EXPECT_EQ(settings_version_rect(40), (TextRect{300, 12, 620, 44}));
    EXPECT_EQ(settings_version_rect(0), (TextRect{300, 12, 620, 44}));
}

// Save finds each control by its id where the table puts it; an id on no
// list, or none the table holds, has no place.
TEST(SettingsControls, EachIdHasThePlaceTheTableGivesIt) {
    for (const ControlList list : {ControlList::General, ControlList::Advanced, ControlList::Hotkeys}) {
        const auto rows = controls_of(list);
        for (size_t position = 0; position < rows.size(); ++position) {
            if (rows[position].id == 0) continue;
            const auto place = control_place(rows[position].id);
            ASSERT_TRUE(place.has_value()) << rows[position].id;
            EXPECT_EQ(place->list, list) << rows[position].id;
            EXPECT_EQ(place->position, position) << rows[position].id;
        }
    }
    for (const int id : {0, CONTROL_ID_TABS, CONTROL_ID_SAVE, CONTROL_ID_CANCEL, 9999})
        EXPECT_FALSE(control_place(id).has_value()) << id;
}

// Save reads controls by their list positions; those positions must hold
// the controls Save means.
TEST(SettingsControls, ListPositionsHoldTheControlsSaveReads) {
    const auto general = controls_of(ControlList::General);
    const auto advanced = controls_of(ControlList::Advanced);
    const auto hotkeys = controls_of(ControlList::Hotkeys);
    ASSERT_EQ(general.size(), 9u);
    ASSERT_EQ(advanced.size(), 7u);
    ASSERT_EQ(hotkeys.size(), 6u);
    EXPECT_EQ(general[1].id, CONTROL_ID_API_KEY);
    EXPECT_EQ(general[3].id, CONTROL_ID_OPEN_BROWSER);
    EXPECT_EQ(general[4].id, CONTROL_ID_COPY_TO_CLIPBOARD);
    EXPECT_EQ(general[5].id, CONTROL_ID_PLAY_SOUND);
    EXPECT_EQ(general[7].id, CONTROL_ID_IMAGE_COMPRESSION);
    EXPECT_EQ(general[8].id, CONTROL_ID_DESKTOP_SHORTCUTS);
    EXPECT_EQ(advanced[2].id, CONTROL_ID_MAX_RESOLUTION);
    EXPECT_EQ(advanced[4].id, CONTROL_ID_MAX_FPS);
    EXPECT_EQ(advanced[5].id, CONTROL_ID_RECORD_SYSTEM_AUDIO);
    EXPECT_EQ(advanced[6].id, CONTROL_ID_RECORD_MIC_AUDIO);
    EXPECT_EQ(hotkeys[1].id, CONTROL_ID_HOTKEY_SCREENSHOT);
    EXPECT_EQ(hotkeys[3].id, CONTROL_ID_HOTKEY_VIDEO);

    // The items a selection rule picks exist in the lists.
    EXPECT_EQ(general[7].items.size(), 2u);
    EXPECT_EQ(advanced[2].items.size(), 3u);
    EXPECT_EQ(advanced[4].items.size(), 2u);

    // Only the General tab starts visible; the tab control and the buttons
    // are on no list and stay visible.
    const auto all = settings_controls();
    ASSERT_EQ(all.size(), 1u + 9u + 7u + 6u + 2u);
    std::set<int> ids;
    for (const auto& spec : all) {
        const bool visible = (spec.style & control_style::VISIBLE) != 0;
        EXPECT_EQ(visible, spec.list == ControlList::General || spec.list == ControlList::None) << spec.text;
        if (spec.id != 0) EXPECT_TRUE(ids.insert(spec.id).second) << spec.id;
    }
    EXPECT_EQ(all.front().id, CONTROL_ID_TABS);
    EXPECT_EQ(all[all.size() - 2].id, CONTROL_ID_SAVE);
    EXPECT_EQ(all.back().id, CONTROL_ID_CANCEL);
}

}  // namespace
}  // namespace orv
