#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "settings.h"
#include "support/app_data.h"

namespace orv {
namespace {

using namespace std::string_literals;

const std::string DEFAULT_TEXT = write_settings_json(AppSettings{});

class SettingsStore : public ::testing::Test {
protected:
    test::AppDataScope app_data;
    std::wstring file() const { return app_data.data_file(L"settings.json"); }
};

TEST_F(SettingsStore, PathIsInTheDataFolder) {
    EXPECT_EQ(settings_path(), app_data.folder() + L"\\Orvindale\\settings.json");
    // Computing the path creates the folder but no file.
    EXPECT_TRUE(path_exists(app_data.data_dir()));
    EXPECT_FALSE(path_exists(file()));
}

TEST_F(SettingsStore, MissingFileIsWrittenWithTheDefaults) {
    EXPECT_EQ(load_settings(), AppSettings{});
    EXPECT_EQ(test::read_raw_file(file()), DEFAULT_TEXT);
    // The write leaves no temporary file behind.
    EXPECT_EQ(test::folder_entries(app_data.data_dir()), std::vector<std::wstring>{L"settings.json"});
}

// A valid file gives its values and is never rewritten, even when it differs
// from the written form.
TEST_F(SettingsStore, ValidFileIsReadAndLeftUntouched) {
    struct Case {
        std::string text;
        uint32_t max_fps;
        bool play_sound;
    };
    const Case cases[] = {
        {"{}", 30, true},
        {"[]", 30, true},
        {"{\"video\":{\"max_resolution\":\"1x1\"}}", 30, true},
        {"{\"video\":{\"max_fps\":60},\"General\":{\"play_sound\":false}}\r\n", 60, true},
        {"{ \"general\" : [true, true, false], \"video\" : [\"a\", 0] }", 0, false},
    };
    for (const Case& c : cases) {
        test::write_raw_file(file(), c.text);
        const AppSettings s = load_settings();
        EXPECT_EQ(s.video.max_fps, c.max_fps) << c.text;
        EXPECT_EQ(s.general.play_sound, c.play_sound) << c.text;
        EXPECT_EQ(test::read_raw_file(file()), c.text);
        EXPECT_FALSE(path_exists(file() + L".invalid")) << c.text;
    }
}

// The old bytes are kept beside it first, exactly, the latest file only.
TEST_F(SettingsStore, InvalidFileIsReplacedByTheDefaults) {
    const std::string cases[] = {
        "",
        "   ",
        "{\"video\":{\"max_fps\":\"60\"}}",
        "{\"general\":{\"open_browser\":1}}",
        "{\"general\":null}",
        "{\"video\":{\"max_fps\":60,\"max_fps\":60}}",
        "{\"video\":{\"max_fps\":4294967296}}",
        "\xEF\xBB\xBF{}",
        "{\"general\":{\"play_sound\":false},}",
        "{} // comment",
        "{\"hotkeys\":{\"video\":\"\xC3\"}}",
        "{\"general\":{\"play_sound\":false}}\0"s,
    };
    for (const std::string& text : cases) {
        test::write_raw_file(file(), text);
        EXPECT_EQ(load_settings(), AppSettings{}) << text;
        EXPECT_EQ(test::read_raw_file(file()), DEFAULT_TEXT) << text;
        EXPECT_EQ(test::read_raw_file(file() + L".invalid"), text) << text;
    }
    EXPECT_EQ(test::folder_entries(app_data.data_dir()),
              (std::vector<std::wstring>{L"settings.json", L"settings.json.invalid"}));
}

// Without a place for the copy the invalid file stays; the defaults are
// still given.
TEST_F(SettingsStore, InvalidFileWhoseCopyCannotBeKeptStays) {
    const std::string text = "{\"general\":{\"play_sound\":false},}";
    test::write_raw_file(file(), text);
    ASSERT_TRUE(create_directories(file() + L".invalid"));
    EXPECT_EQ(load_settings(), AppSettings{});
    EXPECT_EQ(test::read_raw_file(file()), text);
}

TEST_F(SettingsStore, SaveWritesTheWholeRecordAndLoadGivesItBack) {
    test::write_raw_file(file(), std::string(5000, ' ') + "{}");
    AppSettings s;
    s.general = {false, true, false, std::string(IMAGE_COMPRESSION_LOSSLESS)};
    s.video = {"1920x1080", 60, false, true};
    s.hotkeys = {"Ctrl + Alt + \"S\"", "Shift + \\ + \xE2\x82\xAC"};
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(test::read_raw_file(file()), write_settings_json(s));
    EXPECT_EQ(load_settings(), s);
    EXPECT_EQ(test::folder_entries(app_data.data_dir()), std::vector<std::wstring>{L"settings.json"});
}

TEST_F(SettingsStore, SaveErrorIsTheSystemErrorAlone) {
    // A file where the data folder should be: nothing can be created in it.
    test::write_raw_file(app_data.data_dir(), "in the way");
    auto saved = save_settings(AppSettings{});
    ASSERT_FALSE(saved);
    ASSERT_EQ(saved.error().chain().size(), 1u) << saved.error().to_string();
    EXPECT_NE(saved.error().message().find("(os error "), std::string::npos) << saved.error().message();
    // And load still gives the defaults without a word.
    EXPECT_EQ(load_settings(), AppSettings{});
}

TEST_F(SettingsStore, FailedSaveKeepsTheOldFile) {
    AppSettings old;
    old.video.max_fps = 24;
    ASSERT_TRUE(save_settings(old));
    // Hold the file open without sharing delete: it cannot be replaced now.
    HANDLE held =
        CreateFileW(file().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto saved = save_settings(AppSettings{});
    CloseHandle(held);
    EXPECT_FALSE(saved);
    EXPECT_EQ(test::read_raw_file(file()), write_settings_json(old));
    EXPECT_EQ(test::folder_entries(app_data.data_dir()), std::vector<std::wstring>{L"settings.json"});
}

// Another program that reads while a save runs sees the old file or the new
// one, whole; never an empty or cut file, which it would replace by the
// defaults.
TEST_F(SettingsStore, ReaderDuringSavesSeesOnlyWholeFiles) {
    AppSettings small;
    AppSettings large;
    large.hotkeys.video = std::string(200000, 'v');
    const std::string texts[] = {write_settings_json(small), write_settings_json(large)};
    ASSERT_TRUE(save_settings(small));
    const auto seen =
        test::read_while_saving(file(), texts, [&](int i) { (void)save_settings(i % 2 ? small : large); });
    EXPECT_GT(seen.reads, 0);
    EXPECT_EQ(seen.cut, 0) << seen.reads << " reads";
    EXPECT_EQ(seen.failed, 0) << seen.reads << " reads";
}

TEST_F(SettingsStore, FolderInPlaceOfTheFileGivesDefaults) {
    ASSERT_TRUE(create_directories(file()));
    EXPECT_EQ(load_settings(), AppSettings{});
    EXPECT_TRUE(GetFileAttributesW(file().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(path_exists(file() + L".invalid"));
}

}  // namespace
}  // namespace orv
