// The recording folder in the system's temporary folder, and what a
// recording does when that folder cannot be found.
#include "video_recorder/recording_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "support/app_data.h"
#include "support/temp_dir.h"
#include "video_recorder/control_bar.h"
#include "video_recorder/recorder.h"
#include "video_recorder/recorder_state.h"

namespace orv {
namespace {

std::optional<std::wstring> environment(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD n = GetEnvironmentVariableW(name, value, 32768);
    if (n == 0 || n >= 32768) return std::nullopt;
    return std::wstring(value, n);
}

// The temporary folder's variables for the length of a test.
class TempVariables {
public:
    explicit TempVariables(const std::wstring& value)
        : tmp_(environment(L"TMP")), temp_(environment(L"TEMP")) {
        SetEnvironmentVariableW(L"TMP", value.c_str());
        SetEnvironmentVariableW(L"TEMP", value.c_str());
    }
    ~TempVariables() {
        SetEnvironmentVariableW(L"TMP", tmp_ ? tmp_->c_str() : nullptr);
        SetEnvironmentVariableW(L"TEMP", temp_ ? temp_->c_str() : nullptr);
    }

private:
    std::optional<std::wstring> tmp_, temp_;
};

std::atomic<bool> BAR_STARTED{false};
void watched_bar(int32_t, int32_t) noexcept {
    BAR_STARTED.store(true);
}

TEST(RecordingFolder, IsTheProcessFolderInTheTemporaryFolder) {
    auto temp = temp_folder();
    ASSERT_TRUE(temp) << temp.error().to_string();
    ASSERT_FALSE(temp->empty());
    EXPECT_EQ(temp->back(), L'\\');
    auto folder = this_process_recording_folder();
    ASSERT_TRUE(folder) << folder.error().to_string();
    EXPECT_EQ(folder->path, *temp + L"orvindale_" + std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(folder->output, folder->path + L"\\output.mp4");
}

// A temporary folder longer than the system allows cannot be found: the
// recording fails with that error before anything starts, and nothing is
// written into the current folder in its place.
TEST(RecordingFolder, TemporaryFolderThatCannotBeFoundFailsTheRecording) {
    test::AppDataScope app_data;
    test::TempDir current;
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(current.path().c_str()));
    const TempVariables too_long(L"C:\\" + std::wstring(300, L'a'));

    auto temp = temp_folder();
    EXPECT_FALSE(temp);
    auto folder = this_process_recording_folder();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "Failed to find the temporary folder");

    RecordingRequest request;
    request.x = 10;
    request.y = 100;
    request.width = 50;
    request.height = 50;
    request.settings = AppSettings{};
    request.control_bar = watched_bar;
    request.config = Config{"http://127.0.0.1:9", "key"};
    const Status status = record_region(request);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "Failed to find the temporary folder");
    ASSERT_GE(status.error().chain().size(), 2u);
    // Nothing started: no bar was shown.
    Sleep(200);
    EXPECT_FALSE(BAR_STARTED.load());
    EXPECT_EQ(current.list(), std::vector<std::wstring>{});
    SetCurrentDirectoryW(before);
}

}  // namespace
}  // namespace orv
