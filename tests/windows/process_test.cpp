#include "base/process.h"

#include <gtest/gtest.h>
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <cstdio>

#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/win_handle.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "video_recorder/ffmpeg_command.h"

namespace orv {
namespace {

using test::ScopedEnv;

// Gives a full path, so the helper is started without any search.
std::wstring beside_tests(const wchar_t* name) {
    return sibling_path(*executable_path(), name);
}

// The file's bytes; empty when it cannot be read.
std::string read_text(const std::wstring& path) {
    auto bytes = read_file(path);
    return bytes ? *bytes : std::string();
}

// Builds what ffmpeg_fail.exe writes to standard error: each argument as UTF-8 on a line of its
// own, an empty argument giving an empty line.
std::string lines_of(const std::vector<std::wstring>& args) {
    std::string text;
    for (const auto& a : args) text += narrow(a) + "\n";
    return text;
}

TEST(CapturedProcess, ArgumentsArriveWholeAndOutputsAreKeptApart) {
    // Each entry is a quoting hazard or a likely ffmpeg argument. For example, the backslash at
    // the end would escape a closing quote put after it unless it were doubled.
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
    // The helper writes to both streams, so mixing them would show up in one of these two
    // comparisons.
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

// The peak of this process's private memory so far, in bytes.
size_t peak_private_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakPagefileUsage;
}

constexpr wchar_t HUNDRED_MB[] = L"100000000";

// A program that floods its error output: only the last part of it is kept,
// and the run's memory does not grow with it.
TEST(CapturedProcess, EachOutputKeepsOnlyItsLastPart) {
    std::wstring flood = HUNDRED_MB;
    ScopedEnv env(L"ORV_TEST_FLOOD_BYTES", &flood);
    const size_t before = peak_private_bytes();
    auto run = run_captured_process(beside_tests(L"ffmpeg_fail.exe"), {L"last words"});
    const size_t rise = peak_private_bytes() - before;
    std::printf("100 MB of error output: peak private memory rose by %.1f MB\n", rise / 1e6);
    ASSERT_TRUE(run) << run.error().to_string();
    EXPECT_EQ(run->exit_code, 1u);
    EXPECT_EQ(run->out, "some output\n");
    ASSERT_EQ(run->err.size(), CAPTURED_OUTPUT_LIMIT);
    EXPECT_EQ(run->err.substr(run->err.size() - 12), "\nlast words\n");
    // The flood's lines are 53 bytes long: its last is line 1886792.
    EXPECT_NE(run->err.find("flood line 0001886792 "), std::string::npos) << "not the last part of the flood";
    // Two reading threads and at most twice the kept size per stream: far
    // below the 100 MB the whole flood would take.
    EXPECT_LT(rise, size_t{16'000'000});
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
    // Waits up to 200 times 25 ms, or 5 seconds, and stops as soon as the file appears.
    for (int i = 0; i < 200 && !path_exists(out); ++i) Sleep(25);
    EXPECT_TRUE(path_exists(out));
    // Nobody waits for a detached program, but a failure to start it must still be reported.
    EXPECT_FALSE(start_detached_process(dir.file(L"missing.exe"), {}));
    Sleep(200);  // let cmd.exe let go of the file before the folder goes
}

// The detached child writes to the caller's standard error, also when the
// caller's handle was not made inheritable.
TEST(DetachedProcess, InheritsTheStandardHandles) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"stderr.txt");
    UniqueFile err(CreateFileW(path.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(err);
    const HANDLE previous = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, err.get());
    const bool started = start_detached_process(beside_tests(L"ffmpeg_fail.exe"), {L"to the caller's error"});
    SetStdHandle(STD_ERROR_HANDLE, previous);
    ASSERT_TRUE(started);
    std::string text;
    for (int i = 0; i < 400 && text.empty(); ++i) {
        Sleep(25);
        text = read_text(path);
    }
    EXPECT_EQ(text, "to the caller's error\n");
}

// Only the standard handles go to a detached child: a pipe that this
// process holds open for another child at the same moment does not.
TEST(DetachedProcess, InheritsNoOtherHandle) {
    test::TempDir dir;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandleNull read_end, write_end;
    ASSERT_TRUE(CreatePipe(read_end.put(), write_end.put(), &inherit, 0));
    const std::wstring log = dir.file(L"ran.log"), release = dir.file(L"release");
    SetEnvironmentVariableW(L"ORV_TEST_RUN_LOG", log.c_str());
    SetEnvironmentVariableW(L"ORV_TEST_HOLD_UNTIL", release.c_str());
    const bool started = start_detached_process(beside_tests(L"recording_program.exe"), {});
    SetEnvironmentVariableW(L"ORV_TEST_RUN_LOG", nullptr);
    SetEnvironmentVariableW(L"ORV_TEST_HOLD_UNTIL", nullptr);
    ASSERT_TRUE(started);
    bool running = false;
    for (int i = 0; i < 400 && !running; ++i) {
        Sleep(25);
        running = !read_text(log).empty();
    }
    ASSERT_TRUE(running);
    // With our end closed, a writer left only in the child keeps the pipe up.
    write_end.reset();
    DWORD available = 0;
    const BOOL peeked = PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr);
    const DWORD error = GetLastError();
    ASSERT_TRUE(write_file_atomically(release, "go"));
    EXPECT_FALSE(peeked) << "the child holds the pipe's write end";
    if (!peeked) EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    Sleep(200);  // let the child let go of the folder
}

// A program started by name: its own folder, the system folders and the path
// are searched, the current folder never. A recording stand-in lies in the
// current folder under each name and must not run; a probe copied into a
// folder of its own makes the starts, with the current folder the test's.
class ProgramsByName : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(create_directories(program_folder()));
        ASSERT_TRUE(create_directories(current_folder()));
        ASSERT_TRUE(CopyFileW(beside_tests(L"process_probe.exe").c_str(),
                              (program_folder() + L"\\process_probe.exe").c_str(), FALSE));
        for (const wchar_t* name : {L"where.exe", L"orv_stand_in.exe"}) {
            put_recording(current_folder(), name);
        }
        SetEnvironmentVariableW(L"ORV_TEST_RUN_LOG", log().c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"ORV_TEST_RUN_LOG", nullptr);
        SetCurrentDirectoryW(beside_tests(L"").c_str());
        Sleep(200);  // let a detached start let go of its folder
    }
    std::wstring program_folder() const { return dir.file(L"program"); }
    std::wstring current_folder() const { return dir.file(L"current"); }
    std::wstring log() const { return dir.file(L"ran.log"); }
    std::string ran() const { return read_text(log()); }
    void put_recording(const std::wstring& folder, const wchar_t* name) const {
        ASSERT_TRUE(create_directories(folder));
        ASSERT_TRUE(CopyFileW(beside_tests(L"recording_program.exe").c_str(), (folder + L"\\" + name).c_str(),
                              FALSE));
    }
    // Runs the probe with the current folder set; gives what it printed.
    std::string probe(const std::vector<std::wstring>& args) const {
        EXPECT_TRUE(SetCurrentDirectoryW(current_folder().c_str()));
        auto run = run_captured_process(program_folder() + L"\\process_probe.exe", args);
        SetCurrentDirectoryW(beside_tests(L"").c_str());
        if (!run) {
            ADD_FAILURE() << run.error().to_string();
            return {};
        }
        return run->out;
    }

    test::TempDir dir;
};

TEST_F(ProgramsByName, AreNotTakenFromTheCurrentFolder) {
    // The recorder's search for ffmpeg asks "where.exe": Wine's own runs.
    probe({L"ffmpeg"});
    EXPECT_EQ(probe({L"captured", L"where.exe"}), "exit 0\n");
    const std::string captured = probe({L"captured", L"orv_stand_in.exe"});
    EXPECT_NE(captured.find("os error 2"), std::string::npos) << captured;
    EXPECT_EQ(probe({L"detached", L"orv_stand_in.exe"}), "failed");
    EXPECT_EQ(ran(), "");
}

TEST_F(ProgramsByName, AreTakenFromTheProgramsFolderAndThePath) {
    put_recording(program_folder(), L"orv_stand_in.exe");
    EXPECT_EQ(probe({L"captured", L"orv_stand_in.exe"}), "exit 0\nrecorded\n");
    EXPECT_EQ(ran(), narrow(program_folder()) + "\\orv_stand_in.exe\n");
    DeleteFileW((program_folder() + L"\\orv_stand_in.exe").c_str());
    DeleteFileW(log().c_str());

    const std::wstring on_path = dir.file(L"on path");
    put_recording(on_path, L"orv_stand_in.exe");
    wchar_t old_path[32768] = {};
    GetEnvironmentVariableW(L"PATH", old_path, 32768);
    SetEnvironmentVariableW(L"PATH", (on_path + L";" + old_path).c_str());
    const std::string captured = probe({L"captured", L"orv_stand_in.exe"});
    const std::string detached = probe({L"detached", L"orv_stand_in.exe"});
    SetEnvironmentVariableW(L"PATH", old_path);
    EXPECT_EQ(captured, "exit 0\nrecorded\n");
    // The stand-in shares the probe's output, so its word may come first.
    EXPECT_NE(detached.find("started"), std::string::npos) << detached;
    const std::string expected_line = narrow(on_path) + "\\orv_stand_in.exe\n";
    // The detached start writes its line when it gets to it.
    std::string lines;
    for (int i = 0; i < 400 && lines != expected_line + expected_line; ++i) {
        Sleep(25);
        lines = ran();
    }
    EXPECT_EQ(lines, expected_line + expected_line);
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
    // The blank in the folder name ends up in the arguments, which must still arrive unsplit.
    FfmpegJob job = job_in(dir.path() + L"\\with blank");
    Status status = run_ffmpeg(beside_tests(L"ffmpeg_fail.exe"), job);
    ASSERT_FALSE(status);
    // The message is ffmpeg's own error output, with no system error beneath it.
    EXPECT_EQ(status.error().chain().size(), 1u);
    EXPECT_EQ(status.error().message(), "ffmpeg failed with error:\n" + lines_of(ffmpeg_arguments(job)));
}

// 100 MB of error output: the error shows its last lines, after the mark.
TEST(RunFfmpeg, FloodedErrorOutputShowsItsLastLinesAfterAMark) {
    test::TempDir dir;
    std::wstring flood = HUNDRED_MB;
    ScopedEnv env(L"ORV_TEST_FLOOD_BYTES", &flood);
    FfmpegJob job = job_in(dir.path());
    Status status = run_ffmpeg(beside_tests(L"ffmpeg_fail.exe"), job);
    ASSERT_FALSE(status);
    const std::string& message = status.error().message();
    const std::string head = "ffmpeg failed with error:\n" + std::string(EARLIER_OUTPUT_CUT_MARK);
    ASSERT_EQ(message.compare(0, head.size(), head), 0) << message.substr(0, 200);
    EXPECT_LE(message.size() - head.size(), FFMPEG_ERROR_SHOWN_CHARS);
    // From a line start on: a whole flood line, then the arguments.
    EXPECT_EQ(message.compare(head.size(), 11, "flood line "), 0) << message.substr(head.size(), 40);
    EXPECT_NE(message.find("\n" + lines_of(ffmpeg_arguments(job))), std::string::npos);
}

// An ffmpeg that does not end is ended at the limit, and the run fails.
TEST(RunFfmpeg, OneThatDoesNotFinishIsEndedAtTheLimit) {
    test::TempDir dir;
    std::wstring hold = L"120000", pid_file = dir.file(L"pid.txt");
    ScopedEnv hold_env(L"ORV_TEST_HOLD_MS", &hold);
    ScopedEnv pid_env(L"ORV_TEST_PID_FILE", &pid_file);
    Status status = run_ffmpeg(beside_tests(L"ffmpeg_fail.exe"), job_in(dir.path()), std::chrono::seconds(1));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(),
              (std::vector<std::string>{"Failed to run ffmpeg",
                                        "The program did not finish within 1 second and "
                                        "was ended"}));
    const DWORD pid = static_cast<DWORD>(std::stoul("0" + read_text(pid_file)));
    ASSERT_NE(pid, 0u) << "the stand-in did not start";
    UniqueHandleNull process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (process) EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0) << "the stand-in still runs";
}

TEST(RunFfmpeg, ZeroExitIsSuccessWhateverItPrinted) {
    test::TempDir dir;
    std::wstring zero = L"0";
    ScopedEnv env(L"ORV_TEST_EXIT_CODE", &zero);
    // The helper still prints its arguments to standard error, so success must depend on the exit
    // code alone.
    EXPECT_TRUE(run_ffmpeg(beside_tests(L"ffmpeg_fail.exe"), job_in(dir.path())));
}

TEST(RunFfmpeg, ProgramThatCannotRun) {
    test::TempDir dir;
    // This file exists but is no executable image, so starting it fails for another reason than
    // the missing one; both must give the same outer message.
    ASSERT_TRUE(write_file_atomically(dir.file(L"ffmpeg.exe"), "not a program"));
    for (const std::wstring& program : {dir.file(L"ffmpeg.exe"), dir.file(L"missing.exe")}) {
        Status status = run_ffmpeg(program, job_in(dir.path()));
        ASSERT_FALSE(status);
        ASSERT_EQ(status.error().chain().size(), 2u) << status.error().to_string();
        EXPECT_EQ(status.error().message(), "Failed to run ffmpeg");
        EXPECT_NE(status.error().chain()[1].find("os error"), std::string::npos);
    }
}

}  // namespace
}  // namespace orv
