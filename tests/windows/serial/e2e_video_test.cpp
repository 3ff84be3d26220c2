// A recording chosen from the tray menu, from the drag to the uploaded MP4
// whose link lands on the clipboard.
#include <gtest/gtest.h>

#include "support/daemon_e2e.h"
#include "support/daemon_fixture.h"
#include "support/test_env.h"
#include "support/upload_service.h"
#include "win_util.h"

namespace orv::test {
namespace {

constexpr UINT WM_TRAY_CALLBACK = 0x465;

class EndToEndVideo : public DaemonFixture {
protected:
    // A daemon that records without the system track and finds ffmpeg
    // through where.exe: the stand-in beside the program answers with the
    // test's ffmpeg, which runs Debian's. The daemon takes the variable from
    // this process's environment.
    void start_recording_daemon(const std::string& endpoint, const std::string& key) {
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", (bin_folder() + L"ffmpeg.exe\r\n").c_str());
        start_daemon("{\n  \"video\": {\n    \"record_system_audio\": false\n  }\n}",
                     "api_endpoint = \"" + endpoint + "\"\napi_key = \"" + key + "\"\n");
        program().copy_beside(L"where.exe", L"where.exe");
    }

    // Drags the region once the overlay shows, records a moment once the
    // control bar shows, then ends the recording with Escape held down.
    void record_a_moment() {
        ASSERT_NE(wait_for_overlay(), nullptr);
        drag(450, 350, 750, 450);
        ASSERT_NE(wait_for_visible_window(L"OrvindaleControlBar", nullptr, std::chrono::seconds(10)),
                  nullptr);
        Sleep(1000);
        key_down(VK_ESCAPE);
        Sleep(300);
        key_up(VK_ESCAPE);
    }
};

TEST_F(EndToEndVideo, RecordVideoFromTheTrayMenuUploadsAnMp4) {
    const auto service = upload_service();
    ASSERT_TRUE(service) << "the development upload service is not running";
    ColourBlocksWindow blocks(400, 300, 400, 200);
    ASSERT_TRUE(blocks.ok());
    clear_clipboard();
    start_recording_daemon(service->endpoint, service->key);

    PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_RBUTTONUP);
    ASSERT_NE(wait_for_visible_window(L"#32768"), nullptr);
    key_press(VK_DOWN);
    key_press(VK_DOWN);
    key_press(VK_RETURN);
    ASSERT_NO_FATAL_FAILURE(record_a_moment());

    const std::string link = wait_for_clipboard_text(service->endpoint, std::chrono::seconds(60));
    ASSERT_FALSE(link.empty()) << "no link on the clipboard";
    ASSERT_GT(link.size(), 4u);
    EXPECT_EQ(link.substr(link.size() - 4), ".mp4");
    const auto reply = http_get(link);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200u);
    ASSERT_GT(reply->body.size(), 12u);
    EXPECT_EQ(reply->body.substr(4, 4), "ftyp");
}

// A recording whose upload is refused ends in the error box with the
// recording's own prefix, and no link is handed out.
TEST_F(EndToEndVideo, RefusedUploadOfARecordingShowsTheVideoError) {
    const auto service = upload_service();
    ASSERT_TRUE(service) << "the development upload service is not running";
    ColourBlocksWindow blocks(400, 300, 400, 200);
    ASSERT_TRUE(blocks.ok());
    clear_clipboard();
    start_recording_daemon(service->endpoint, "wrong-key");

    ASSERT_TRUE(send_when_listening(std::string(1, '\x02')));
    ASSERT_NO_FATAL_FAILURE(record_a_moment());

    const HWND box = wait_for_message_box(L"Orvindale Error", std::chrono::seconds(60));
    ASSERT_NE(box, nullptr);
    const std::wstring text = message_box_text(box);
    EXPECT_EQ(text.rfind(L"Video recording failed: ", 0), 0u) << narrow(text);
    EXPECT_EQ(read_clipboard_text(), "");
    EXPECT_TRUE(press_message_box_button(box, IDOK));
}

}  // namespace
}  // namespace orv::test
