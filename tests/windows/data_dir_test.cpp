/*
 * Checks where the data folder lies and how files missing from it are first filled. The DataDir
 * tests change APPDATA in the test process itself and call the functions directly. Seeding depends
 * on the folder of the running program, so those tests start a probe program in a folder of their
 * own and compare its output with the files on both sides. APPDATA belongs to the whole process,
 * so each test that sets it directly clears it again at its end.
 */
#include "data_dir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "config.h"
#include "settings.h"
#include "support/app_data.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// A null pointer removes the variable, while an empty string sets it to an empty value. The two
// lead to different folders below.
void set_appdata(const wchar_t* value) {
    SetEnvironmentVariableW(L"APPDATA", value);
}

TEST(DataDir, IsOrvindaleInAppData) {
    test::TempDir dir;
    struct Case {
        std::wstring appdata;
        std::wstring expected;
    };
    // A trailing backslash must not be doubled, and the third folder does not exist yet at any
    // level below the temporary one.
    const Case cases[] = {
        {dir.path(), dir.path() + L"\\Orvindale"},
        {dir.path() + L"\\", dir.path() + L"\\Orvindale"},
        {dir.path() + L"\\deep\\er", dir.path() + L"\\deep\\er\\Orvindale"},
    };
    for (const Case& c : cases) {
        set_appdata(c.appdata.c_str());
        EXPECT_EQ(data_dir(), c.expected);
        // Created, with every missing parent.
        EXPECT_TRUE(GetFileAttributesW(c.expected.c_str()) & FILE_ATTRIBUTE_DIRECTORY) << narrow(c.expected);
        EXPECT_EQ(data_file_path(L"config.toml"), c.expected + L"\\config.toml");
    }
    // Left in place, the value would point later tests at the folder of this one.
    set_appdata(nullptr);
}

TEST(DataDir, UnsetOrInvalidAppDataFallsBackToTheDefaultProfile) {
    // Used when there is no usable value at all. The result is a full path, so it does not depend
    // on the current folder.
    const std::wstring fallback = L"C:\\Users\\Default\\AppData\\Roaming\\Orvindale";
    set_appdata(nullptr);
    EXPECT_EQ(data_dir(), fallback);
    // An unpaired surrogate is not Unicode text.
    const wchar_t lone_surrogate[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
    set_appdata(lone_surrogate);
    EXPECT_EQ(data_dir(), fallback);
    set_appdata(nullptr);
}

TEST(DataDir, EmptyAppDataMeansTheCurrentFolder) {
    test::TempDir dir;
    // An empty APPDATA gives a relative path, which Windows resolves against the current folder,
    // so that is moved to a place where the test may write.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    set_appdata(L"");
    // There is no leading backslash, since "\Orvindale" would mean the root of the drive.
    EXPECT_EQ(data_dir(), L"Orvindale");
    EXPECT_EQ(data_file_path(L"settings.json"), L"Orvindale\\settings.json");
    EXPECT_TRUE(path_exists(dir.file(L"Orvindale")));
    set_appdata(nullptr);
}

TEST(DataDir, FolderThatCannotBeCreatedIsIgnored) {
    test::AppDataScope app_data;
    // With a file under the folder's name the folder cannot be made, yet the path is still
    // computed as usual.
    test::write_raw_file(app_data.data_dir(), "a file in the way");
    EXPECT_EQ(data_file_path(L"settings.json"), app_data.data_file(L"settings.json"));
    // The callers fall back: defaults every time, nothing reported.
    EXPECT_EQ(load_settings(), AppSettings{});
}

// The seeding copy from the program's own folder, seen through a probe
// program copied into a folder of the test's own.
class Seeding : public ::testing::Test {
protected:
    test::AppDataScope app_data;
    // The program folder is kept apart from the data folder, so that a seed and its copy are two
    // distinct files.
    std::wstring program_folder() const { return app_data.temp().file(L"program"); }
    std::wstring seed(const wchar_t* name) const { return program_folder() + L"\\" + name; }
    // Runs one command in the probe and returns its output: the settings as JSON for
    // load-settings, "ok" and a line break before the text for load-config, and plain "ok" for
    // save-settings.
    std::string probe(const wchar_t* command) const {
        return test::run_store_probe(program_folder(), command);
    }
};

// Values chosen to be recognised: F8 shows that settings came from the seed, where a probe's own
// save gives PrintScreen.
AppSettings seeded_settings() {
    AppSettings s;
    s.video.max_fps = 60;
    s.hotkeys.screenshot = "F8";
    return s;
}

TEST_F(Seeding, MissingFileIsCopiedFromTheProgramFolderEveryTime) {
    const std::string seed_text = write_settings_json(seeded_settings());
    test::write_raw_file(seed(L"settings.json"), seed_text);
    EXPECT_EQ(probe(L"load-settings"), seed_text);
    EXPECT_EQ(test::read_raw_file(app_data.data_file(L"settings.json")), seed_text);
    // Deleted while the programs run: seeded again at the next computation.
    ASSERT_TRUE(DeleteFileW(app_data.data_file(L"settings.json").c_str()));
    EXPECT_EQ(probe(L"load-settings"), seed_text);
    EXPECT_EQ(test::read_raw_file(app_data.data_file(L"settings.json")), seed_text);
    // The seed is copied and not moved, so it can serve again.
    EXPECT_EQ(test::read_raw_file(seed(L"settings.json")), seed_text);
    EXPECT_EQ(test::folder_entries(app_data.data_dir()), std::vector<std::wstring>{L"settings.json"});
}

// A link to nothing in the data folder is no file: the seed takes its
// place. A link to nothing in the program's folder is no seed.
TEST_F(Seeding, DanglingLinksAreMissingFiles) {
    const std::string seed_text = write_settings_json(seeded_settings());
    test::write_raw_file(seed(L"settings.json"), seed_text);
    // Nothing has asked for the data folder yet, and the link needs it to exist.
    create_directories(app_data.data_dir());
    test::make_link(app_data.data_file(L"settings.json"), app_data.temp().file(L"gone.json"));
    EXPECT_EQ(probe(L"load-settings"), seed_text);
    EXPECT_EQ(test::read_raw_file(app_data.data_file(L"settings.json")), seed_text);

    // With no usable seed, load_config falls back to writing its own defaults.
    test::make_link(seed(L"config.toml"), app_data.temp().file(L"gone.toml"));
    const std::string loaded = probe(L"load-config");
    EXPECT_EQ(loaded.substr(0, 3), "ok\n") << loaded;
    EXPECT_EQ(test::read_raw_file(app_data.data_file(L"config.toml")),
              "api_endpoint = \"" + std::string(DEFAULT_API_ENDPOINT) + "\"\napi_key = \"\"\n");
}

TEST_F(Seeding, FilePresentInTheDataFolderIsNeverReplaced) {
    test::write_raw_file(seed(L"settings.json"), write_settings_json(seeded_settings()));
    // The file sets a single value that differs from the 60 of the seed, so the number loaded
    // tells which file was read.
    const std::string own = "{\"video\":{\"max_fps\":5}}";
    test::write_raw_file(app_data.data_file(L"settings.json"), own);
    auto loaded = parse_settings_json(probe(L"load-settings"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->video.max_fps, 5u);
    // A valid file is not written back in full form on loading, so the short text stays byte for
    // byte.
    EXPECT_EQ(test::read_raw_file(app_data.data_file(L"settings.json")), own);
}

TEST_F(Seeding, InstallerConfigIsTakenOver) {
    // The key is taken over as it stands, with no check of whether it is a real one.
    const std::string installer =
        "api_endpoint = \"https://installer/api\"\napi_key = \"your-api-key-here\"\n";
    test::write_raw_file(seed(L"config.toml"), installer);
    EXPECT_EQ(probe(L"load-config"), "ok\n" + installer);
    EXPECT_EQ(test::read_raw_file(app_data.data_file(L"config.toml")), installer);
}

TEST_F(Seeding, InvalidSeedIsCopiedThenReplacedByTheDefaults) {
    // The copy is made without looking at the contents. Loading then finds the copy unreadable and
    // writes default settings over it, while the seed stays broken. A faulty config.toml is
    // treated differently: it is reported and kept.
    test::write_raw_file(seed(L"settings.json"), "{broken");
    EXPECT_EQ(probe(L"load-settings"), write_settings_json(AppSettings{}));
    EXPECT_EQ(test::read_raw_file(app_data.data_file(L"settings.json")), write_settings_json(AppSettings{}));
    EXPECT_EQ(test::read_raw_file(seed(L"settings.json")), "{broken");
}

TEST_F(Seeding, SaveWhileMissingSeedsThenOverwrites) {
    test::write_raw_file(seed(L"settings.json"), write_settings_json(seeded_settings()));
    // Saving also computes the path, which seeds the file first. The save then replaces it whole,
    // so 12345 and PrintScreen appear and nothing of the seed's 60 and F8 is mixed in.
    EXPECT_EQ(probe(L"save-settings"), "ok");
    auto saved = parse_settings_json(*test::read_raw_file(app_data.data_file(L"settings.json")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->video.max_fps, 12345u);
    EXPECT_EQ(saved->hotkeys.screenshot, "PrintScreen");
}

TEST_F(Seeding, NothingToSeedCreatesNoFile) {
    // This test runs in the test program itself, so a settings.json beside that program would be
    // copied and spoil the result. The line makes sure that there is none.
    EXPECT_FALSE(path_exists(sibling_path(*executable_path(), L"settings.json")));
    EXPECT_EQ(data_file_path(L"settings.json"), app_data.data_file(L"settings.json"));
    EXPECT_FALSE(path_exists(app_data.data_file(L"settings.json")));
}

}  // namespace
}  // namespace orv
