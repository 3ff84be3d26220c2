// The daemon's hidden window: hotkeys, the tray icon's messages, the menu's
// commands and the end of the daemon.
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "support/daemon_fixture.h"
#include "support/test_env.h"

namespace orv::test {
namespace {

using DaemonWindow = DaemonFixture;

constexpr UINT WM_TRAY_CALLBACK = 0x465;

std::string hotkey_settings(const std::string& screenshot, const std::string& video) {
    return "{\n  \"hotkeys\": {\n    \"screenshot\": \"" + screenshot + "\",\n    \"video\": \"" + video +
           "\"\n  }\n}";
}

int count_windows_of_class(const wchar_t* class_name) {
    struct Count {
        const wchar_t* name;
        int n = 0;
    } count{class_name};
    EnumWindows(
        [](HWND top, LPARAM lparam) -> BOOL {
            auto* c = reinterpret_cast<Count*>(lparam);
            wchar_t name[64] = {};
            GetClassNameW(top, name, 64);
            if (wcscmp(name, c->name) == 0) ++c->n;
            EnumChildWindows(
                top,
                [](HWND child, LPARAM inner) -> BOOL {
                    auto* c2 = reinterpret_cast<Count*>(inner);
                    wchar_t child_name[64] = {};
                    GetClassNameW(child, child_name, 64);
                    if (wcscmp(child_name, c2->name) == 0) ++c2->n;
                    return TRUE;
                },
                lparam);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

TEST_F(DaemonWindow, RegistersTheHotkeysOfSettingsAndReplacesThemOnReload) {
    start_daemon(hotkey_settings("Ctrl + Alt + F9", "shift+ctrl+F11"));
    EXPECT_TRUE(hotkey_taken(MOD_CONTROL | MOD_ALT, VK_F9));
    EXPECT_TRUE(hotkey_taken(MOD_CONTROL | MOD_SHIFT, VK_F11));

    // The settings program saves new texts and asks for a reload; one of them
    // does not parse, so that hotkey is left off.
    program().write_data_file(L"settings.json", hotkey_settings("Alt + Shift + F8", "Ctrl + F13"));
    ASSERT_TRUE(send_when_listening(std::string(1, '\x04')));
    ASSERT_TRUE(wait_for_reload_handled());
    EXPECT_TRUE(hotkey_taken(MOD_ALT | MOD_SHIFT, VK_F8));
    EXPECT_FALSE(hotkey_taken(MOD_CONTROL | MOD_ALT, VK_F9));
    EXPECT_FALSE(hotkey_taken(MOD_CONTROL | MOD_SHIFT, VK_F11));
}

TEST_F(DaemonWindow, ExitEndsTheDaemonAndRemovesItsTrayIcon) {
    const int icons_before = count_windows_of_class(L"__winex11_tray_icon");
    start_daemon();
    EXPECT_TRUE(
        wait_until([&] { return count_windows_of_class(L"__winex11_tray_icon") == icons_before + 1; }));
    EXPECT_TRUE(hotkey_taken(0, VK_SNAPSHOT));
    PostMessageW(daemon_window(), WM_COMMAND, 2005, 0);
    EXPECT_EQ(program().wait_exit(), 0u);
    EXPECT_TRUE(wait_until([&] { return count_windows_of_class(L"__winex11_tray_icon") == icons_before; }));
    EXPECT_FALSE(hotkey_taken(0, VK_SNAPSHOT));
}

// Exit while the pipe thread runs a capture ends the process, capture and all.
TEST_F(DaemonWindow, ExitDuringAPipeCaptureEndsTheProcess) {
    start_daemon();
    ASSERT_TRUE(send_when_listening(std::string(1, '\x01')));
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    PostMessageW(daemon_window(), WM_COMMAND, 2005, 0);
    EXPECT_EQ(program().wait_exit(), 0u);
    EXPECT_TRUE(wait_for_window_gone(overlay));
}

TEST_F(DaemonWindow, SettingsEntryStartsTheSettingsProgramOnlyWhenItIsThere) {
    start_daemon();
    const std::wstring marker = program().app_folder() + L"\\settings-started.txt";
    // Nothing beside the program: nothing happens, and the daemon goes on.
    PostMessageW(daemon_window(), WM_COMMAND, 2003, 0);
    ASSERT_TRUE(sync_with_window(daemon_window()));
    EXPECT_TRUE(program().running());
    EXPECT_TRUE(send_when_listening(std::string(1, '\x00')));

    program().copy_beside(L"settings_stand_in.exe", L"orvindale-settings.exe");
    PostMessageW(daemon_window(), WM_COMMAND, 2003, 0);
    EXPECT_TRUE(wait_until([&] { return read_text_file(marker) == "started with 0 arguments\n"; }))
        << read_text_file(marker);
    EXPECT_TRUE(program().running());
}

TEST_F(DaemonWindow, TrayDoubleClickOpensTheOverlayAndSingleClicksDoNothing) {
    start_daemon();
    for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_RBUTTONDOWN}) {
        PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, mouse);
    }
    ASSERT_TRUE(sync_with_window(daemon_window()));
    EXPECT_EQ(find_overlay(), nullptr);
    PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_LBUTTONDBLCLK);
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(overlay, nullptr), GetWindowThreadProcessId(daemon_window(), nullptr));
    // A second request while the overlay is open is ignored: still one overlay.
    PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_LBUTTONDBLCLK);
    PostMessageW(daemon_window(), WM_COMMAND, 2001, 0);
    ASSERT_TRUE(sync_with_window(daemon_window()));
    EXPECT_EQ(count_windows_of_class(L"OrvindaleOverlayClass"), 1);
    // And the pipe, on the other thread, refuses nothing but starts nothing.
    EXPECT_TRUE(send_when_listening(std::string(1, '\x01')));
    ASSERT_TRUE(sync_with_window(daemon_window()));
    EXPECT_EQ(count_windows_of_class(L"OrvindaleOverlayClass"), 1);
}

// Another process cannot read a Wine menu, so the menu is driven by keys:
// Up from the fresh menu selects the last entry, "Exit".
TEST_F(DaemonWindow, RightClickMenuExitsOnItsLastEntry) {
    start_daemon();
    PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_RBUTTONUP);
    const HWND menu = wait_for_visible_window(L"#32768");
    ASSERT_NE(menu, nullptr);
    key_press(VK_UP);
    key_press(VK_RETURN);
    EXPECT_EQ(program().wait_exit(), 0u);
}

TEST_F(DaemonWindow, RightClickMenuFirstEntryCapturesWithoutToolbar) {
    start_daemon();
    PostMessageW(daemon_window(), WM_TRAY_CALLBACK, 1, WM_RBUTTONUP);
    ASSERT_NE(wait_for_visible_window(L"#32768"), nullptr);
    key_press(VK_DOWN);
    key_press(VK_RETURN);
    EXPECT_NE(wait_for_overlay(), nullptr);
}

}  // namespace
}  // namespace orv::test
