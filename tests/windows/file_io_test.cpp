/*
 * Exercises the file helpers on real files in temporary folders. write_file_atomically prepares
 * the contses apart and puts them in place in one step, and the tests check both that the old file
 * survives a failure and that no temporary file remains. Reading is checked with and without a
 * bound, and writing to an open handle is checked for position and for system errors. Several
 * tests use one helper to set up or verify another, so a fault in writing can also show up in the
 * tests for reading and links.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <span>
#include <vector>

#include "base/system_text.h"
#include "base/win_handle.h"
#include "support/app_data.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"settings.json");
    // The first contents are longer on purpose: if the file were overwritten without being cut,
    // the end of the old text would remain after "new".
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
    {
        // Another program holds the file open for reading and writing but
        // not for deletion: a write in place would go through, while putting
        // a new file in its place fails.
        UniqueFile holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        auto failed = write_file_atomically(path, "new contents");
        EXPECT_FALSE(failed);
        // EXPECT does not end the test, so the error is read only if there is one.
        if (!failed) EXPECT_NE(failed.error().to_string().find("os error"), std::string::npos);
    }
    EXPECT_EQ(*read_file(path), "keep me");
    // The temporary file went with the failure.
    EXPECT_EQ(dir.list(), std::vector<std::wstring>{L"config.toml"});
}

TEST(WriteAll, WritesEveryByteAtTheFilePositionAndGivesTheSystemErrorOnARefusedWrite) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"data.bin");
    // 3145735 bytes, a size that is no multiple of a usual block, so the last piece written is a
    // partial one.
    std::vector<uint8_t> bytes(3 * 1024 * 1024 + 7);
    // i * 131 alone would repeat every 256 bytes. Adding i / 4096 shifts the pattern with each 4
    // KiB, so byte 0 is 0 and byte 4096 is 1, and it repeats only after 1 MiB. Blocks that are
    // swapped or written twice within that distance are noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 4096);
    {
        UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        // Two calls follow each other in the file; an empty one writes nothing.
        ASSERT_TRUE(write_all(file.get(), std::span(bytes).first(1000)));
        ASSERT_TRUE(write_all(file.get(), {}));
        ASSERT_TRUE(write_all(file.get(), std::span(bytes).subspan(1000)));
    }
    auto read = read_file(path);
    ASSERT_TRUE(read);
    // A plain comparison is used so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(*read == std::string(bytes.begin(), bytes.end()));

    // The handle lacks the right to write, so Windows refuses with error 5, access denied, and
    // that number must reach the message.
    UniqueFile read_only(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(read_only);
    const Status refused = write_all(read_only.get(), std::span(bytes).first(10));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("os error 5"), std::string::npos)
        << refused.error().to_string();
}

TEST(PathExists, FollowsLinks) {
    test::TempDir dir;
    ASSERT_TRUE(write_file_atomically(dir.file(L"real.txt"), "x"));
    test::make_link(dir.file(L"to_file"), dir.file(L"real.txt"));
    test::make_link(dir.file(L"to_folder"), dir.path());
    // The link itself exists, but its target does not. path_exists must answer for the target,
    // which is what lets a dangling link count as a missing file elsewhere.
    test::make_link(dir.file(L"dangling"), dir.file(L"nothing"));
    EXPECT_TRUE(path_exists(dir.file(L"real.txt")));
    EXPECT_TRUE(path_exists(dir.file(L"to_file")));
    EXPECT_TRUE(path_exists(dir.file(L"to_folder")));
    EXPECT_TRUE(path_exists(dir.path()));
    EXPECT_FALSE(path_exists(dir.file(L"dangling")));
    EXPECT_FALSE(path_exists(dir.file(L"nothing")));
}

TEST(ReadFile, MissingFileGivesSystemError) {
    test::TempDir dir;
    auto read = read_file(dir.file(L"absent"));
    ASSERT_FALSE(read);
    // Error 2 is the system's code for a missing file in a folder that exists.
    EXPECT_NE(read.error().to_string().find("(os error 2)"), std::string::npos) << read.error().to_string();
}

TEST(ReadFile, StopsAtItsBound) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"bytes");
    const std::string bytes(200'000, 'x');
    ASSERT_TRUE(write_file_atomically(path, bytes));
    // Reaching the bound is a success with the first bytes, even for a bound of 0, and a bound
    // beyond the end gives the whole file. The result does not show whether anything was cut, so a
    // caller that must notice an oversized file has to ask for one byte more than it allows.
    for (const size_t bound :
         {size_t{0}, size_t{1}, size_t{65'536}, size_t{150'001}, size_t{200'000}, size_t{500'000}}) {
        auto read = read_file(path, bound);
        ASSERT_TRUE(read) << bound;
        EXPECT_EQ(*read, bytes.substr(0, bound)) << bound;
    }
}

TEST(DirectoryTree, CreatesParentsAndRemovesEverything) {
    test::TempDir dir;
    // Three levels with a file in the deepest one: Windows does not remove a folder that still has
    // entries, so the tree has to be emptied from the bottom up.
    const std::wstring deep = dir.file(L"a\\b\\c");
    ASSERT_TRUE(create_directories(deep));
    ASSERT_TRUE(write_file_atomically(deep + L"\\f.txt", "x"));
    remove_directory_tree(dir.file(L"a"));
    EXPECT_FALSE(path_exists(dir.file(L"a")));
}

}  // namespace
}  // namespace orv
