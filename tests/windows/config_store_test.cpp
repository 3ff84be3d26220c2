/*
 * Loads and saves config.toml in a real folder and judges the outcome by the bytes on disk and by
 * the error chain. gtest builds a new fixture object for each test, so each gets its own
 * AppDataScope and starts without a config file. A missing file is replaced by the defaults, a
 * faulty one is reported and left as it is, and a failed save must leave the old contents. In the
 * failures examined here, the chain has two links: a fixed message first and the particular cause
 * second.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/text.h"
#include "base/win_handle.h"
#include "config.h"
#include "support/app_data.h"

namespace orv {
namespace {

// The first link of the chain for a file that was read but not accepted. The tests compare it word
// for word.
const std::string PARSE_MESSAGE = "Failed to parse config.toml. Ensure it contains api_endpoint and api_key.";
// The exact bytes of a newly written file: endpoint first, then an empty key, with plain LF line
// ends.
const std::string DEFAULT_TEXT =
    "api_endpoint = \"" + std::string(DEFAULT_API_ENDPOINT) + "\"\napi_key = \"\"\n";

class ConfigStore : public ::testing::Test {
protected:
    test::AppDataScope app_data;
    std::wstring file() const { return app_data.data_file(L"config.toml"); }
    // The path as messages show it: quoted, every backslash doubled.
    std::string quoted_file() const { return quote_path(narrow(file())); }
};

TEST_F(ConfigStore, PathIsInTheDataFolder) {
    EXPECT_EQ(config_path(), app_data.folder() + L"\\Orvindale\\config.toml");
    // Asking for the path has already created the folder, while the file itself is left to
    // load_config.
    EXPECT_TRUE(path_exists(app_data.data_dir()));
    EXPECT_FALSE(path_exists(file()));
}

TEST_F(ConfigStore, MissingFileIsWrittenWithTheDefaults) {
    auto first = load_config();
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(*first, default_config());
    EXPECT_EQ(test::read_raw_file(file()), DEFAULT_TEXT);
    // The listing holds the one file, so writing the defaults left no temporary file beside it.
    EXPECT_EQ(test::folder_entries(app_data.data_dir()), std::vector<std::wstring>{L"config.toml"});
    // The file exists by now, so this load takes the defaults through the parser and shows that
    // the written text can be read back.
    auto second = load_config();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, default_config());
}

// A link to nothing is no file: the defaults are written in its place.
TEST_F(ConfigStore, DanglingLinkCountsAsMissing) {
    test::make_link(file(), app_data.temp().file(L"gone.toml"));
    auto config = load_config();
    ASSERT_TRUE(config) << config.error().to_string();
    EXPECT_EQ(*config, default_config());
    EXPECT_EQ(test::read_raw_file(file()), DEFAULT_TEXT);
}

TEST_F(ConfigStore, UnwritableDataFolderStillGivesTheDefaults) {
    // A file stands where the folder belongs, so neither the folder nor config.toml can be
    // created. Loading still succeeds, because the defaults do not depend on being written.
    test::write_raw_file(app_data.data_dir(), "in the way");
    auto config = load_config();
    ASSERT_TRUE(config) << config.error().to_string();
    EXPECT_EQ(*config, default_config());
}

TEST_F(ConfigStore, HandWrittenFileLoadsAndSaveWritesOnlyTheTwoKeys) {
    const std::string text =
        "# installed\napi_key = 'C:\\key'\nother = [1, 2]\napi_endpoint = \"\"\"\nhttps://e/api\"\"\"\n"
        "[section]\nx = 1\n";
    test::write_raw_file(file(), text);
    auto config = load_config();
    ASSERT_TRUE(config) << config.error().to_string();
    EXPECT_EQ(*config, (Config{"https://e/api", "C:\\key"}));
    // Loading a valid file does not rewrite it, so comments and extra keys last until the next
    // save.
    EXPECT_EQ(test::read_raw_file(file()), text);
    ASSERT_TRUE(save_config(*config));
    // The key has a backslash and is written in single quotes, where it needs no escape.
    EXPECT_EQ(test::read_raw_file(file()), "api_endpoint = \"https://e/api\"\napi_key = 'C:\\key'\n");
    EXPECT_EQ(test::folder_entries(app_data.data_dir()), std::vector<std::wstring>{L"config.toml"});
}

TEST_F(ConfigStore, SavedValuesLoadBack) {
    // These values strain the choice of quoting: both kinds of quote with a line break and a final
    // backslash, control characters with a CR LF that must not be normalised, and a value with
    // both triple quotes, which would end either multi-line form early.
    const Config cases[] = {
        {"https://e/api", "sk-1"},
        {"", ""},
        {"a\"b\\c", "it's\n\"two\" lines\\"},
        {"\x01\x7f\r\n", "'''\"\"\"\t"},
    };
    for (const Config& c : cases) {
        ASSERT_TRUE(save_config(c));
        auto back = load_config();
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, c);
    }
}

TEST_F(ConfigStore, FaultyFileGivesTheParseMessageAndStays) {
    // In order: nothing at all, a missing key, a wrong type, a key without a value, and a key
    // given twice. None of them is replaced by the defaults, so what the user typed is still there
    // to be corrected.
    const std::string cases[] = {
        "",
        "api_endpoint = \"e\"\n",
        "api_endpoint = \"e\"\napi_key = 5\n",
        "api_endpoint = \"e\"\napi_key = \n",
        "api_endpoint = \"e\"\napi_key = \"k\"\napi_key = \"k\"\n",
    };
    for (const std::string& text : cases) {
        test::write_raw_file(file(), text);
        auto config = load_config();
        ASSERT_FALSE(config) << text;
        ASSERT_EQ(config.error().chain().size(), 2u) << config.error().to_string();
        EXPECT_EQ(config.error().message(), PARSE_MESSAGE);
        EXPECT_EQ(test::read_raw_file(file()), text);
    }
}

TEST_F(ConfigStore, UnreadableFileGivesTheReadMessageWithQuotedPath) {
    const std::string read_message = "Failed to read config file at " + quoted_file();
    // The expected message is built with the same quoting helper, so this line checks separately
    // that the backslashes really are doubled.
    EXPECT_NE(read_message.find("\\\\Orvindale\\\\config.toml\""), std::string::npos) << read_message;

    // A folder in the file's place.
    ASSERT_TRUE(create_directories(file()));
    auto folder = load_config();
    ASSERT_FALSE(folder);
    ASSERT_EQ(folder.error().chain().size(), 2u) << folder.error().to_string();
    EXPECT_EQ(folder.error().chain()[0], read_message);
    EXPECT_NE(folder.error().chain()[1].find("(os error "), std::string::npos) << folder.error().to_string();
    // The folder must go, or the next step could not create a file under the same name.
    RemoveDirectoryW(file().c_str());

    // Bytes that are not UTF-8.
    test::write_raw_file(file(), "api_endpoint = \"\xFF\"\napi_key = \"\"\n");
    auto bytes = load_config();
    ASSERT_FALSE(bytes);
    ASSERT_EQ(bytes.error().chain().size(), 2u);
    EXPECT_EQ(bytes.error().chain()[0], read_message);
}

// The peak covers the whole life of the process and does not fall again, so only its growth
// between two calls says anything.
size_t peak_working_set() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// A file of 2 GiB is refused as too large from its first mebibyte alone: the
// rest is never read, and a character cut at the bound is no UTF-8 error.
TEST_F(ConfigStore, HugeFileIsRefusedFromItsStartAlone) {
    ASSERT_TRUE(create_directories(app_data.data_dir()));
    {
        // The handle shares nothing, so the inner block has to close it before load_config can
        // open the file.
        UniqueFile huge(CreateFileW(file().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(huge);
        std::string start = "api_endpoint = \"e\"\napi_key = \"k\"\n#";
        // The trailing # turns the filler into a comment, so the start is valid TOML and size is
        // the only ground for refusal. The two bytes of é begin exactly at the limit, so reading
        // one byte past it gets half a character.
        start.resize(MAX_CONFIG_FILE_BYTES, 'c');
        start += "\xC3\xA9\n";
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(huge.get(), start.data(), static_cast<DWORD>(start.size()), &written, nullptr));
        // The rest is a hole: no disk and no time spent on it.
        LARGE_INTEGER end{};
        // 2 << 30 is 2147483648, one more than a 32-bit int can hold, hence the int64_t.
        end.QuadPart = int64_t{2} << 30;
        ASSERT_TRUE(SetFilePointerEx(huge.get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(huge.get()));
    }
    const size_t peak_before = peak_working_set();
    auto config = load_config();
    ASSERT_FALSE(config);
    ASSERT_EQ(config.error().chain().size(), 2u) << config.error().to_string();
    EXPECT_EQ(config.error().chain()[0], PARSE_MESSAGE);
    EXPECT_EQ(config.error().chain()[1], "the file is larger than 1 MiB");
    // 64 MiB leaves room for unrelated allocations and is still far below the 2 GiB that reading
    // the whole file would need.
    EXPECT_LT(peak_working_set(), peak_before + (size_t{64} << 20));
}

TEST_F(ConfigStore, SaveFailureNamesTheQuotedPath) {
    test::write_raw_file(app_data.data_dir(), "in the way");
    auto saved = save_config(default_config());
    ASSERT_FALSE(saved);
    ASSERT_EQ(saved.error().chain().size(), 2u) << saved.error().to_string();
    EXPECT_EQ(saved.error().chain()[0], "Failed to write config file to " + quoted_file());
    EXPECT_NE(saved.error().chain()[1].find("(os error "), std::string::npos);
}

TEST_F(ConfigStore, FailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(save_config(Config{"https://old/api", "old"}));
    // The handle shares reading but not writing or deletion, so the file can be neither rewritten
    // nor replaced while it is open.
    HANDLE held =
        CreateFileW(file().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto saved = save_config(Config{"https://new/api", "new"});
    CloseHandle(held);
    EXPECT_FALSE(saved);
    EXPECT_EQ(test::read_raw_file(file()), "api_endpoint = \"https://old/api\"\napi_key = \"old\"\n");
}

// A program reading config.toml while the settings program saves it gets the
// old file or the new one, never a cut one.
TEST_F(ConfigStore, ReaderDuringSavesSeesOnlyWholeFiles) {
    // The two texts differ greatly in length, so a partly written file would match neither of
    // them.
    const Config small{"https://e/api", "k"};
    const Config large{"https://e/api", std::string(200000, 'k')};
    const std::string texts[] = {write_config_toml(small), write_config_toml(large)};
    ASSERT_TRUE(save_config(small));
    // Odd rounds save the small config and even rounds the large one, so the file keeps changing
    // size. The result of each save is dropped, as the test judges only what the reader saw.
    const auto seen =
        test::read_while_saving(file(), texts, [&](int i) { (void)save_config(i % 2 ? small : large); });
    EXPECT_EQ(seen.cut, 0) << seen.reads << " reads";
    EXPECT_EQ(seen.failed, 0) << seen.reads << " reads";
}

}  // namespace
}  // namespace orv
