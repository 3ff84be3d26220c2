#include "process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "file_io.h"
#include "support/temp_dir.h"
#include "video_recorder/ffmpeg_command.h"
#include "win_util.h"

namespace orv {
namespace {

std::wstring beside_tests(const wchar_t* name) {
    return sibling_path(*executable_path(), name);
}

// Sets an environment variable for this test (and the programs it starts).
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const std::wstring* value) : name_(name) {
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~ScopedEnv() { SetEnvironmentVariableW(name_, nullptr); }

private:
    const wchar_t* name_;
};

std::string lines_of(const std::vector<std::wstring>& args) {
    std::string text;
    for (const auto& a : args) text += narrow(a) + "\n";
    return text;
}

TEST(CapturedProcess, ArgumentsArriveWholeAndOutputsAreKeptApart) {
    const std::vector<std::wstring> args = {
        L"-i",
        L"C:\\Users\\Jo Doe\\Temp\\orvindale_1\\frame_%04d.png",
        L"",
        L"say \"hi\"",
        L"ends in backslash\\",
        L"[1:a][2:a]amix=inputs=2:duration=first[a]",
        L"\u00e9t\u00e9",
    };
    auto run = run_captured_process(beside_tests(L"ffmpeg_fail.exe"), args);
    ASSERT_TRUE(run) << run.error().to_string();
    EXPECT_EQ(run->exit_code, 1u);
    EXPECT_EQ(run->out, "some output\n");
    EXPECT_EQ(run->err, lines_of(args));
}

TEST(CapturedProcess, ExitCodeIsReported) {
    std::wstring code = L"7";
    ScopedEnv env(L"ORV_TEST_EXIT_CODE", &code);
    auto run = run_captured_process(beside_tests(L"ffmpeg_fail.exe"), {});
    ASSERT_TRUE(run) << run.error().to_string();
    EXPECT_EQ(run->exit_code, 7u);
}

TEST(CapturedProcess, MissingProgramIsAnError) {
    test::TempDir dir;
    auto run = run_captured_process(dir.file(L"nothing here.exe"), {L"x"});
    ASSERT_FALSE(run);
    EXPECT_NE(run.error().to_string().find("os error 2"), std::string::npos) << run.error().to_string();
}

TEST(DetachedProcess, StartsAndReportsMissingPrograms) {
    test::TempDir dir;
    std::wstring out = dir.file(L"done.txt");
    // cmd.exe writes a file, so the start is seen without waiting on it.
    ASSERT_TRUE(start_detached_process(L"C:\\windows\\system32\\cmd.exe", {L"/c", L"echo done>" + out}));
    for (int i = 0; i < 200 && !path_exists(out); ++i) Sleep(25);
    EXPECT_TRUE(path_exists(out));
    EXPECT_FALSE(start_detached_process(dir.file(L"missing.exe"), {}));
    Sleep(200);  // let cmd.exe let go of the file before the folder goes
}

FfmpegJob job_in(const std::wstring& folder) {
    FfmpegJob job;
    job.frames_folder = folder;
    job.fps = 60;
    job.mic_track = join_path(folder, L"mic.wav");
    job.output = join_path(folder, L"output.mp4");
    return job;
}

TEST(RunFfmpeg, NonZeroExitGivesItsErrorOutput) {
    test::TempDir dir;
    FfmpegJob job = job_in(dir.path() + L"\\with blank");
    Status status = run_ffmpeg(beside_tests(L"ffmpeg_fail.exe"), job);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain().size(), 1u);
    EXPECT_EQ(status.error().message(), "ffmpeg failed with error:\n" + lines_of(ffmpeg_arguments(job)));
}

TEST(RunFfmpeg, ZeroExitIsSuccessWhateverItPrinted) {
    test::TempDir dir;
    std::wstring zero = L"0";
    ScopedEnv env(L"ORV_TEST_EXIT_CODE", &zero);
    EXPECT_TRUE(run_ffmpeg(beside_tests(L"ffmpeg_fail.exe"), job_in(dir.path())));
}

TEST(RunFfmpeg, ProgramThatCannotRun) {
    test::TempDir dir;
    ASSERT_TRUE(write_file_atomically(dir.file(L"ffmpeg.exe"), "not a program"));
    for (const std::wstring& program : {dir.file(L"ffmpeg.exe"), dir.file(L"missing.exe")}) {
        Status status = run_ffmpeg(program, job_in(dir.path()));
        ASSERT_FALSE(status);
        ASSERT_EQ(status.error().chain().size(), 2u) << status.error().to_string();
        EXPECT_EQ(status.error().message(), "Failed to run ffmpeg");
        EXPECT_NE(status.error().chain()[1].find("os error"), std::string::npos);
    }
}

// One test for every route of the search: they share C:\Util.
TEST(FindFfmpeg, WhereFirstLineThenFallback) {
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

}  // namespace
}  // namespace orv
