// The main program as a user meets it: the tray daemon against the
// development upload service, a capture requested by the one-shot client, the
// hotkey or the tray menu, a drag over a known area, and the link on the
// clipboard and in the browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/system_text.h"
#include "overlay/toolbar.h"
#include "png/png.h"
#include "support/daemon_e2e.h"
#include "support/daemon_fixture.h"
#include "support/test_env.h"
#include "support/upload_service.h"

namespace orv::test {
namespace {

constexpr UINT WM_TRAY_CALLBACK = 0x465;

// The blocks stand at 400,300 and are 400 by 200: red on the left half,
// blue on the right. The drag covers 300 by 100 of them across the border.
constexpr int32_t BLOCKS_X = 400, BLOCKS_Y = 300, BLOCKS_W = 400, BLOCKS_H = 200;
constexpr int32_t DRAG_X0 = 450, DRAG_Y0 = 350, DRAG_X1 = 750, DRAG_Y1 = 450;

class EndToEnd : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        auto service = upload_service();
        ASSERT_TRUE(service) << "the development upload service is not running";
        service_ = *service;
        blocks_ = std::make_unique<ColourBlocksWindow>(BLOCKS_X, BLOCKS_Y, BLOCKS_W, BLOCKS_H);
        ASSERT_TRUE(blocks_->ok());
        clear_clipboard();
        browser_log_before_ = read_text_file(browser_log_path());
    }
    void TearDown() override {
        DaemonFixture::TearDown();
        blocks_.reset();
    }

    void start_configured_daemon(const std::string& settings_json = "") {
        start_daemon(settings_json,
                     "api_endpoint = \"" + service_.endpoint + "\"\napi_key = \"" + service_.key + "\"\n");
    }

    // The choice toolbar under the drag, as the overlay places it.
    static ToolbarRect toolbar_of_drag() {
        const auto desktop = virtual_desktop();
        return toolbar_rect(DRAG_X0, DRAG_Y0, DRAG_X1 - DRAG_X0, DRAG_Y1 - DRAG_Y0, desktop.x, desktop.y,
                            desktop.width, desktop.height);
    }
    // Waits until the toolbar's green Snap frame shows on the screen.
    static bool wait_for_toolbar(const ToolbarRect& bar) {
        return wait_until(
            [&] {
                const HDC screen = GetDC(nullptr);
                const COLORREF at = GetPixel(screen, bar.left + 5, bar.top + 20);
                ReleaseDC(nullptr, screen);
                return at == RGB(0x29, 0xA8, 0x32);
            },
            std::chrono::seconds(10));
    }
    // A click on the toolbar's Snap button.
    static void click_snap(const ToolbarRect& bar) {
        const auto& snap = TOOLBAR_BUTTONS[0];
        mouse_move(bar.left + (snap.left + snap.right) / 2, bar.top + (snap.top + snap.bottom) / 2);
        Sleep(100);
        mouse_down();
        Sleep(50);
        mouse_up();
    }

    // Waits for the link on the clipboard and in the browser log, fetches the
    // upload and checks that its pixels are those under the drag.
    void expect_uploaded_screenshot_of_drag() {
        const std::string link = wait_for_clipboard_text(service_.endpoint, std::chrono::seconds(20));
        ASSERT_FALSE(link.empty()) << "no link on the clipboard";
        EXPECT_TRUE(link.size() > 4 && link.substr(link.size() - 4) == ".png") << link;
        EXPECT_TRUE(wait_until([&] {
            return read_text_file(browser_log_path()).substr(browser_log_before_.size()) == link + "\n";
        })) << read_text_file(browser_log_path()).substr(browser_log_before_.size());

        const auto reply = http_get(link);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200u);
        const std::string& body = reply->body;
        const auto image =
            png_detail::decode_png(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
        ASSERT_TRUE(image) << image.error().to_string();
        // The drag's corners are the selection's; allow one pixel either way
        // for whether the end point is inside.
        EXPECT_NEAR(static_cast<int>(image->width), DRAG_X1 - DRAG_X0, 1);
        EXPECT_NEAR(static_cast<int>(image->height), DRAG_Y1 - DRAG_Y0, 1);
        const auto pixel = [&](uint32_t x, uint32_t y) {
            const size_t at = (static_cast<size_t>(y) * image->width + x) * 4;
            return std::array<int, 3>{image->rgba8[at], image->rgba8[at + 1], image->rgba8[at + 2]};
        };
        // The border between red and blue lies at screen x 600, 150 pixels in.
        const int border = BLOCKS_X + BLOCKS_W / 2 - DRAG_X0;
        int wrong = 0;
        for (uint32_t y = 0; y < image->height; ++y) {
            for (uint32_t x = 0; x < image->width; ++x) {
                if (std::abs(static_cast<int>(x) - border) <= 1) continue;
                const auto expected = static_cast<int>(x) < border ? std::array<int, 3>{255, 0, 0}
                                                                   : std::array<int, 3>{0, 0, 255};
                if (pixel(x, y) != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the screen";
    }

    UploadServiceInfo service_;
    std::unique_ptr<ColourBlocksWindow> blocks_;
    std::string browser_log_before_;
};

TEST_F(EndToEnd, ClientRequestThroughThePipeUploadsTheDraggedRegion) {
    start_configured_daemon();
    SoundSinkWatch sound;
    ASSERT_TRUE(sound.started());
    const size_t client = program().start({});
    EXPECT_EQ(program().wait_exit(client), 0u);
    ASSERT_NE(wait_for_overlay(), nullptr);
    drag(DRAG_X0, DRAG_Y0, DRAG_X1, DRAG_Y1);
    expect_uploaded_screenshot_of_drag();
    // The shutter click was played on the sound sink.
    EXPECT_GE(sound.stop().opened, 1);
}

TEST_F(EndToEnd, PrintScreenHotkeyOpensTheToolbarAndSnapUploads) {
    start_configured_daemon();
    key_press(VK_SNAPSHOT);
    ASSERT_NE(wait_for_overlay(), nullptr);
    drag(DRAG_X0, DRAG_Y0, DRAG_X1, DRAG_Y1);
    // The hotkey opens the overlay with the choice toolbar; Snap takes it.
    const ToolbarRect bar = toolbar_of_drag();
    ASSERT_TRUE(wait_for_toolbar(bar));
    click_snap(bar);
    expect_uploaded_screenshot_of_drag();
}

// The screenshot hotkey, the tray icon's double click and pipe byte 3 open
// the overlay in the choice mode: the drag alone shows the toolbar and
// uploads nothing; Snap on it uploads.
TEST_F(EndToEnd, ChoiceRequestsShowTheToolbarAndADragAloneUploadsNothing) {
    struct Trigger {
        const char* name;
        std::function<void()> fire;
    };
    const Trigger triggers[] = {
        {"screenshot hotkey", [] { key_press(VK_SNAPSHOT); }},
        {"tray double click",
         [this] { PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_LBUTTONDBLCLK); }},
        {"pipe byte 3", [] { EXPECT_TRUE(send_when_listening(std::string(1, '\x03'))); }},
    };
    const ToolbarRect bar = toolbar_of_drag();
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        start_configured_daemon();
        clear_clipboard();
        browser_log_before_ = read_text_file(browser_log_path());
        trigger.fire();
        const HWND overlay = wait_for_overlay();
        ASSERT_NE(overlay, nullptr);
        drag(DRAG_X0, DRAG_Y0, DRAG_X1, DRAG_Y1);
        // The toolbar's Snap frame appears below the selection.
        EXPECT_TRUE(wait_for_toolbar(bar));
        // The overlay waits for a choice: still open, nothing handed out.
        EXPECT_TRUE(IsWindow(overlay) && IsWindowVisible(overlay));
        EXPECT_EQ(read_clipboard_text(), "");
        EXPECT_EQ(read_text_file(browser_log_path()), browser_log_before_);
        click_snap(bar);
        expect_uploaded_screenshot_of_drag();
    }
}

TEST_F(EndToEnd, TrayMenuCaptureScreenshotUploadsWithoutSoundWhenSwitchedOff) {
    start_configured_daemon("{\n  \"general\": {\n    \"play_sound\": false\n  }\n}");
    SoundSinkWatch sound;
    ASSERT_TRUE(sound.started());
    PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_RBUTTONUP);
    ASSERT_NE(wait_for_visible_window(L"#32768"), nullptr);
    key_press(VK_DOWN);
    key_press(VK_RETURN);
    ASSERT_NE(wait_for_overlay(), nullptr);
    drag(DRAG_X0, DRAG_Y0, DRAG_X1, DRAG_Y1);
    expect_uploaded_screenshot_of_drag();
    // Not even a stream was opened on the sink.
    EXPECT_EQ(sound.stop().opened, 0);
}

// With no daemon and a configured key the client starts one and takes the
// screenshot itself.
TEST_F(EndToEnd, ClientWithoutDaemonStartsOneAndCapturesItself) {
    ProgramUnderTest client(L"orvindale.exe");
    client.write_data_file(
        L"config.toml", "api_endpoint = \"" + service_.endpoint + "\"\napi_key = \"" + service_.key + "\"\n");
    client.start({});
    const HWND daemon_window = wait_for_process_window(0, L"OrvindaleDaemonClass");
    EXPECT_NE(daemon_window, nullptr);
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    DWORD overlay_owner = 0;
    GetWindowThreadProcessId(overlay, &overlay_owner);
    EXPECT_EQ(overlay_owner, client.process_id());
    drag(DRAG_X0, DRAG_Y0, DRAG_X1, DRAG_Y1);
    expect_uploaded_screenshot_of_drag();
    EXPECT_EQ(client.wait_exit(), 0u);
    // The daemon it started stays; the fixture ends it.
    EXPECT_TRUE(IsWindow(daemon_window));
}

// A failed upload shows the error and leaves clipboard and browser alone.
TEST_F(EndToEnd, RefusedUploadShowsTheErrorAndHandsOutNoLink) {
    start_daemon();
    program().write_data_file(L"config.toml",
                              "api_endpoint = \"" + service_.endpoint + "\"\napi_key = \"wrong-key\"\n");
    SoundSinkWatch sound;
    ASSERT_TRUE(sound.started());
    ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
    ASSERT_NE(wait_for_overlay(), nullptr);
    drag(DRAG_X0, DRAG_Y0, DRAG_X1, DRAG_Y1);
    const HWND box = wait_for_message_box(L"Orvindale Error", std::chrono::seconds(20));
    ASSERT_NE(box, nullptr);
    const std::wstring text = message_box_text(box);
    EXPECT_EQ(text.rfind(L"Screenshot failed: ", 0), 0u) << narrow(text);
    EXPECT_TRUE(message_box_has_button(box, IDOK));
    // The click is played before the upload, so it is heard all the same.
    EXPECT_GE(sound.stop().opened, 1);
    EXPECT_EQ(read_clipboard_text(), "");
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(read_text_file(browser_log_path()), browser_log_before_);
    // The capture is over: the pipe listens again.
    EXPECT_TRUE(send_when_listening(std::string(1, '\x00')));
}

// A link that a browser would not take as one URL still reaches the
// clipboard, but the shell is not asked to open it. A good link afterwards
// shows that the browser step works and that only it was asked.
TEST_F(EndToEnd, LongOrQuotedLinkGoesToTheClipboardOnly) {
    auto scripted = scripted_server();
    ASSERT_TRUE(scripted);
    struct Case {
        std::string scenario, link;
    };
    const Case cases[] = {
        {"ok-long-link", "https://share.example/v/" + std::string(3000, 'a')},
        {"ok-quoted-link", "http://127.0.0.1/a\"b\"c"},
        {"ok-extra", "https://share.example/v/abc?from=upload&x=%20"},
    };
    start_daemon();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        clear_clipboard();
        program().write_data_file(L"config.toml", "api_endpoint = '" + scripted->endpoint + "/" + c.scenario +
                                                      "/" + unique_request_id() + "'\napi_key = 'k'\n");
        ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
        ASSERT_NE(wait_for_overlay(), nullptr);
        drag(DRAG_X0, DRAG_Y0, DRAG_X1, DRAG_Y1);
        EXPECT_EQ(wait_for_clipboard_text(c.link.substr(0, 20), std::chrono::seconds(20)), c.link);
    }
    EXPECT_TRUE(
        wait_until([&] { return read_text_file(browser_log_path()).size() > browser_log_before_.size(); },
                   std::chrono::seconds(10)));
    EXPECT_EQ(read_text_file(browser_log_path()).substr(browser_log_before_.size()), cases[2].link + "\n");
}

}  // namespace
}  // namespace orv::test
