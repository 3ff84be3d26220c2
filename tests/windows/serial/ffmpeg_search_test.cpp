// The search for ffmpeg, with a stand-in in place of the system's
// where.exe: it changes the test prefix's system folder, so these run alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "support/system_stand_in.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "video_recorder/ffmpeg_command.h"

namespace orv {
namespace {

using test::ScopedEnv;

// One test for every route of the search: they share C:\Util.
TEST(FindFfmpeg, WhereFirstLineThenFallback) {
    test::SystemProgramStandIn where(L"where.exe", L"where.exe");
    ASSERT_TRUE(where.placed());
    test::TempDir dir;
    std::wstring real = dir.file(L"ff mpeg.exe");
    ASSERT_TRUE(write_file_atomically(real, "x"));
    const std::wstring fallback = FFMPEG_FALLBACK_PATH;
    ASSERT_FALSE(path_exists(fallback)) << "remove C:\\Util\\ffmpeg.exe from the test prefix";

    {  // where.exe's first line, trimmed, with more lines after it
        std::wstring out = L"  " + real + L" \r\nC:\\other\\ffmpeg.exe\r\n";
        ScopedEnv env(L"ORV_TEST_WHERE_OUTPUT", &out);
        EXPECT_EQ(find_ffmpeg(), real);
    }
    {  // the first line names nothing that exists: only that line is tried
        std::wstring out = dir.file(L"gone.exe") + L"\r\n" + real + L"\r\n";
        ScopedEnv env(L"ORV_TEST_WHERE_OUTPUT", &out);
        EXPECT_EQ(find_ffmpeg(), std::nullopt);
    }
    {  // not found (exit 1) and no fallback
        ScopedEnv env(L"ORV_TEST_WHERE_OUTPUT", nullptr);
        EXPECT_EQ(find_ffmpeg(), std::nullopt);
    }
    ASSERT_TRUE(create_directories(L"C:\\Util"));
    ASSERT_TRUE(write_file_atomically(fallback, "x"));
    {
        ScopedEnv env(L"ORV_TEST_WHERE_OUTPUT", nullptr);
        EXPECT_EQ(find_ffmpeg(), fallback);
        std::wstring empty_line = L"\r\n";
        ScopedEnv env2(L"ORV_TEST_WHERE_OUTPUT", &empty_line);
        EXPECT_EQ(find_ffmpeg(), fallback);
    }
    {  // where.exe still wins over the fallback
        ScopedEnv env(L"ORV_TEST_WHERE_OUTPUT", &real);
        EXPECT_EQ(find_ffmpeg(), real);
    }
    {  // a first candidate that exists wins over both; a missing one is passed over
        const std::wstring beside = dir.file(L"ffmpeg.exe");
        ASSERT_TRUE(write_file_atomically(beside, "x"));
        ScopedEnv env(L"ORV_TEST_WHERE_OUTPUT", &real);
        EXPECT_EQ(find_ffmpeg(beside), beside);
        EXPECT_EQ(find_ffmpeg(dir.file(L"gone.exe")), real);
        ScopedEnv no_where(L"ORV_TEST_WHERE_OUTPUT", nullptr);
        EXPECT_EQ(find_ffmpeg(dir.file(L"gone.exe")), fallback);
    }
    DeleteFileW(fallback.c_str());
    RemoveDirectoryW(L"C:\\Util");
}

// Only the system's where.exe is asked: the where.exe beside this test
// program (the same stand-in, which prints the variable) and one in a
// folder of the path stay silent, and Wine's own finds nothing.
TEST(FindFfmpeg, AWhereBesideTheProgramOrOnThePathIsNotAsked) {
    test::TempDir dir;
    const std::wstring real = dir.file(L"ffmpeg.exe");
    ASSERT_TRUE(write_file_atomically(real, "x"));
    ASSERT_TRUE(path_exists(sibling_path(*executable_path(), L"where.exe")));
    ASSERT_TRUE(CopyFileW(sibling_path(*executable_path(), L"where.exe").c_str(),
                          dir.file(L"where.exe").c_str(), FALSE));
    wchar_t old_path[32768] = {};
    GetEnvironmentVariableW(L"PATH", old_path, 32768);
    SetEnvironmentVariableW(L"PATH", (dir.path() + L";" + old_path).c_str());
    ScopedEnv env(L"ORV_TEST_WHERE_OUTPUT", &real);
    const auto found = find_ffmpeg();
    SetEnvironmentVariableW(L"PATH", old_path);
    EXPECT_EQ(found, std::nullopt) << narrow(found.value_or(L""));
}

}  // namespace
}  // namespace orv
