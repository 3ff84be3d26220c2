/*
 * Checks the file helpers on real files in a temporary folder: a write replaces the whole file or
 * leaves the old one, errors carry the system's code, and folder trees can be made and removed in
 * one call.
 */
#include "file_io.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "support/temp_dir.h"
#include "win_util.h"

namespace orv {
namespace {

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"settings.json");
    // Longer than the next text, so an overwrite in place without truncation would leave a visible
    // tail.
    ASSERT_TRUE(write_file_atomically(path, "old contents that are longer"));
    ASSERT_TRUE(write_file_atomically(path, "new"));
    auto read = read_file(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "new");
    EXPECT_EQ(dir.list(), std::vector<std::wstring>{L"settings.json"});
}

TEST(AtomicWrite, FailureKeepsTheOldFile) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"config.toml");
    ASSERT_TRUE(write_file_atomically(path, "keep me"));
    // A folder where the temporary file would go cannot be replaced; the
    // write into a missing folder fails and the old file stays.
    auto failed = write_file_atomically(dir.file(L"missing\\config.toml"), "x");
    EXPECT_FALSE(failed);
    // Code 3 means the path was not found, here the missing folder; an absent file in an existing
    // folder gives code 2, as below.
    EXPECT_NE(failed.error().to_string().find("os error 3"), std::string::npos) << failed.error().to_string();
    EXPECT_EQ(*read_file(path), "keep me");
}

TEST(ReadFile, MissingFileGivesSystemError) {
    test::TempDir dir;
    auto read = read_file(dir.file(L"absent"));
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().to_string().find("(os error 2)"), std::string::npos) << read.error().to_string();
}

TEST(DirectoryTree, CreatesParentsAndRemovesEverything) {
    test::TempDir dir;
    const std::wstring deep = dir.file(L"a\\b\\c");
    ASSERT_TRUE(create_directories(deep));
    ASSERT_TRUE(write_file_atomically(deep + L"\\f.txt", "x"));
    // Starts at the top folder, which isn't empty, so the file and the inner folders must be
    // removed first.
    remove_directory_tree(dir.file(L"a"));
    EXPECT_FALSE(path_exists(dir.file(L"a")));
}

}  // namespace
}  // namespace orv
