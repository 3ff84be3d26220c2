// The video program's control bar: the recorder's bar with keys, a Stop that
// closes it at once and a sound switch file of its own in the data folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "bin/video/video_program.h"
#include "support/app_data.h"
#include "support/control_bar_driver.h"
#include "support/input.h"
#include "video_recorder/control_bar.h"
#include "video_recorder/recorder_state.h"

namespace orv {
namespace {

using test::Bar;
using test::Pointer;

// Fills the pause button is expected to show, named after its label: RESUME_FILL while the
// recording is paused, PAUSE_FILL while it runs. They are compared with a screen pixel for exact
// equality, so a change of shade in the bar needs the same change here.
constexpr COLORREF RESUME_FILL = RGB(0x70, 0x45, 0x0A), PAUSE_FILL = RGB(0x0E, 0x22, 0x3D);
constexpr COLORREF PAUSED_TEXT = RGB(0xFA, 0xA5, 0x21), COUNTDOWN_TEXT = RGB(0xFF, 0xFF, 0xFF);

// The path is built from the running executable, so under test the file lies beside the test
// binary and not in the data folder.
std::wstring main_program_switch() {
    return sibling_path(executable_path().value(), widen(SOUND_SWITCH_FILE_NAME));
}

// Fixture that starts each test without the main program's switch file and with the window class
// free to be registered anew.
class VideoControlBar : public ::testing::Test {
protected:
    void SetUp() override {
        // A file left by an earlier run would break the check that the video bar's button never
        // creates it.
        DeleteFileW(main_program_switch().c_str());
        // The first bar of a process registers the class with its procedure;
        // with no bar left, each test's first bar registers it anew, so the
        // tests do not depend on their order in one process.
        UnregisterClassW(CONTROL_BAR_CLASS, GetModuleHandleW(nullptr));
        test::park_pointer_away();
    }
    void TearDown() override { DeleteFileW(main_program_switch().c_str()); }

    // Gives the bar the keyboard focus, as a click on it would.
    static void focus(const Bar& bar) {
        SetForegroundWindow(bar.window());
        SetFocus(bar.window());
        // The bar may run on another thread, so the foreground change is polled for before a key
        // is sent.
        test::wait_until([&] { return GetForegroundWindow() == bar.window(); });
    }

    // GoogleTest builds a new fixture object for each test, so this scope is never shared between
    // two tests.
    test::AppDataScope app_data_;
};

TEST_F(VideoControlBar, IsTheRecordersBarWithItsOwnProcedure) {
    Bar bar(300, 400, video_control_bar_thread);
    ASSERT_NE(bar.window(), nullptr);
    wchar_t text[64] = {};
    GetClassNameW(bar.window(), text, 64);
    EXPECT_STREQ(text, L"OrvindaleControlBar");
    GetWindowTextW(bar.window(), text, 64);
    EXPECT_STREQ(text, L"Orvindale Recording");
    const RECT r = bar.rect();
    EXPECT_EQ(r.left, 300);
    // The bar lies above the y it is given: 400 in, top edge at 346, which is 54 pixels higher.
    // The x is taken as it stands.
    EXPECT_EQ(r.top, 346);
    // This reads the procedure of the class, not of the window, so it holds only if the class was
    // registered by this bar; hence the unregistering in SetUp.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetClassLongPtrW(bar.window(), GCLP_WNDPROC)),
              video_control_bar_wnd_proc);
}

TEST_F(VideoControlBar, StopClickEndsTheRecordingAndClosesTheBarAtOnce) {
    Bar bar(400, 400, video_control_bar_thread);
    const HWND window = bar.window();
    ASSERT_NE(window, nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());
    ASSERT_TRUE(pointer.click_at(200, 20));
    // Gone by the time the click has been handled.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(STOP_RECORDING.load());
    EXPECT_TRUE(bar.wait_finished());
    // Checked after the wait for the bar to finish, so the handle is not read while the bar is
    // still shutting down.
    EXPECT_EQ(CONTROL_BAR_HWND.load(), nullptr);
}

TEST_F(VideoControlBar, EnterAndEscapeWhileFocusedEndTheRecordingAndCloseTheBar) {
    for (WORD key : {WORD{VK_RETURN}, WORD{VK_ESCAPE}}) {
        SCOPED_TRACE(key);
        // A fresh bar for each key, since the first key destroys its window.
        Bar bar(400, 400, video_control_bar_thread);
        const HWND window = bar.window();
        ASSERT_NE(window, nullptr);
        Pointer pointer(bar);
        ASSERT_TRUE(pointer.ok());
        focus(bar);
        ASSERT_TRUE(pointer.press_key(key));
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(STOP_RECORDING.load());
        EXPECT_TRUE(bar.wait_finished());
        EXPECT_EQ(CONTROL_BAR_HWND.load(), nullptr);
    }
}

TEST_F(VideoControlBar, PTogglesThePauseAndOtherKeysDoNothing) {
    Bar bar(400, 400, video_control_bar_thread);
    ASSERT_NE(bar.window(), nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());
    focus(bar);
    // The flag is checked straight after the key, but the repaint can come later, so the pixel is
    // polled for up to three seconds.
    const auto pause_button_is = [&](COLORREF fill) {
        return test::wait_until([&] { return test::screen_pixel(bar.at(90, 7)) == fill; },
                                std::chrono::seconds(3));
    };

    ASSERT_TRUE(pointer.press_key('P'));
    EXPECT_TRUE(RECORDING_PAUSED.load());
    EXPECT_TRUE(pause_button_is(RESUME_FILL)) << "Resume";
    EXPECT_TRUE(test::wait_until([&] { return test::status_panel_has_colour(bar, PAUSED_TEXT); }))
        << "PAUSED";

    ASSERT_TRUE(pointer.press_key('P'));
    EXPECT_FALSE(RECORDING_PAUSED.load());
    EXPECT_TRUE(pause_button_is(PAUSE_FILL)) << "Pause";
    EXPECT_TRUE(test::wait_until([&] { return test::status_panel_has_colour(bar, COUNTDOWN_TEXT); }))
        << "countdown";

    // The two presses of P have brought the pause flag back to false, so a key that wrongly
    // toggled it would show here as true.
    for (WORD key : {WORD{'A'}, WORD{VK_SPACE}, WORD{'S'}}) {
        ASSERT_TRUE(pointer.press_key(key)) << key;
        EXPECT_FALSE(RECORDING_PAUSED.load()) << key;
        EXPECT_FALSE(STOP_RECORDING.load()) << key;
        EXPECT_TRUE(SOUND_ON.load()) << key;
    }
    EXPECT_TRUE(IsWindow(bar.window()));
    EXPECT_FALSE(bar.finished());
}

TEST_F(VideoControlBar, ClosingTheBarEndsTheRecordingAndClosesIt) {
    Bar bar(400, 400, video_control_bar_thread);
    const HWND window = bar.window();
    ASSERT_NE(window, nullptr);
    // SendMessageW returns only when the window's procedure has handled the message, even across
    // threads, so the window can be checked at once.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(STOP_RECORDING.load());
    EXPECT_TRUE(bar.wait_finished());
    EXPECT_EQ(CONTROL_BAR_HWND.load(), nullptr);
}

TEST_F(VideoControlBar, SoundSwitchPathIsInTheDataFolder) {
    // A file beside the program, where the shared files are seeded from.
    test::write_raw_file(main_program_switch(), "false");
    EXPECT_EQ(video_sound_switch_path(), app_data_.data_file(L".orvindale_video_settings"));
    EXPECT_TRUE(path_exists(app_data_.data_dir()));
    // Nothing is seeded from the program's own folder.
    EXPECT_FALSE(path_exists(video_sound_switch_path()));

    // Comes last because it changes the environment of the whole process: from here on the path
    // falls back to a fixed folder and no longer follows the test's data folder.
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    EXPECT_EQ(video_sound_switch_path(),
              L"C:\\Users\\Default\\AppData\\Roaming\\Orvindale\\.orvindale_video_settings");
}

// Each program's Sound button writes its own file and leaves the other's.
TEST_F(VideoControlBar, SoundButtonWritesOnlyTheVideoProgramsFile) {
    const std::wstring video_switch = video_sound_switch_path();
    Bar bar(400, 400, video_control_bar_thread);
    ASSERT_NE(bar.window(), nullptr);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());
    // The first click turns the sound from on to off and writes "false"; the second, at the same
    // point, turns it back and writes "true".
    ASSERT_TRUE(pointer.click_at(40, 20));
    EXPECT_FALSE(SOUND_ON.load());
    // An absent file reads as "missing", which fails the comparison with a clear message.
    EXPECT_EQ(test::read_raw_file(video_switch).value_or("missing"), "false");
    ASSERT_TRUE(pointer.click_at(40, 20));
    EXPECT_TRUE(SOUND_ON.load());
    EXPECT_EQ(test::read_raw_file(video_switch).value_or("missing"), "true");
    EXPECT_FALSE(path_exists(main_program_switch()));
}

TEST_F(VideoControlBar, MainProgramsSoundButtonLeavesTheVideoProgramsFile) {
    const std::wstring video_switch = video_sound_switch_path();
    // Seeded with the opposite of what the click will write, so a write to the wrong file would
    // turn this "true" into "false".
    test::write_raw_file(video_switch, "true");
    Bar bar(400, 400);
    ASSERT_NE(bar.window(), nullptr);
    // Without a thread argument the bar must get the main program's procedure. The test stops here
    // if it did not, as the click would then prove nothing about that program.
    ASSERT_EQ(reinterpret_cast<WNDPROC>(GetClassLongPtrW(bar.window(), GCLP_WNDPROC)), control_bar_wnd_proc);
    Pointer pointer(bar);
    ASSERT_TRUE(pointer.ok());
    ASSERT_TRUE(pointer.click_at(40, 20));
    EXPECT_EQ(test::read_raw_file(main_program_switch()).value_or("missing"), "false");
    EXPECT_EQ(test::read_raw_file(video_switch).value_or("missing"), "true");
}

}  // namespace
}  // namespace orv
