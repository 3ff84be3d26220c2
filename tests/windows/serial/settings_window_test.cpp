// The settings program driven as a user drives it: its window and controls,
// the tabs, the hotkey boxes, Save & Close with the files it writes and the
// pipe byte it sends, Cancel, and the desktop shortcuts made through a
// stand-in PowerShell.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/system_text.h"
#include "config.h"
#include "pipe.h"
#include "settings.h"
#include "support/app_data.h"
#include "support/daemon_fixture.h"
#include "support/input.h"
#include "support/program.h"
#include "support/recorder_support.h"
#include "support/system_stand_in.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace orv::test {
namespace {

constexpr int ID_TABS = 1001, ID_SAVE = 1002, ID_CANCEL = 1003, ID_API_KEY = 1100, ID_OPEN_BROWSER = 1101,
              ID_COPY = 1102, ID_SOUND = 1103, ID_COMPRESSION = 1104, ID_SHORTCUTS = 1105,
              ID_RESOLUTION = 1201, ID_FPS = 1202, ID_SYSTEM_AUDIO = 1203, ID_MIC = 1204,
              ID_HOTKEY_SCREENSHOT = 1301, ID_HOTKEY_VIDEO = 1302;

const std::string TEST_CONFIG = "api_endpoint = \"http://127.0.0.1:9/api\"\napi_key = \"  stored key \"\n";

// The control's own text (GetWindowTextW would give another process's
// edit box only its creation caption).
std::wstring window_text(HWND window) {
    wchar_t text[1024] = {};
    SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// A control's text as the user reads it: buttons and labels take "&" as the
// mark of the access key that follows ("&&" shows one "&").
std::wstring shown_text(HWND control) {
    const std::wstring text = window_text(control);
    const std::wstring kind = class_of(control);
    const bool marks =
        kind == L"Button" || (kind == L"Static" && !(GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX));
    if (!marks) return text;
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Every child of the window, first created first.
std::vector<HWND> children_of(HWND window) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

RECT client_rect_of(HWND parent, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A left click at a point of the window's client area.
void click_client(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    click_at(point.x, point.y);
}

// A click near the left end of a control (a checkbox's box, a box's text).
void click_control(HWND window, HWND control, int dx = 8) {
    const RECT rect = client_rect_of(window, control);
    click_client(window, rect.left + dx, (rect.top + rect.bottom) / 2);
}

bool is_checked(HWND control) {
    return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
int selection(HWND control) {
    return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
}

// A fresh window may lose the first click that reaches it while Wine
// activates it: a click on the bare background below the tabs, which does
// nothing else, makes it the active window before the test's own clicks.
void make_ready_for_clicks(HWND window) {
    click_client(window, 8, 470);
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == window; }));
    ASSERT_TRUE(sync_with_window(window));
}

// The tab headers as the test environment's font lays them out: a click at
// these client points picks General, Advanced and Hotkeys.
constexpr POINT TAB_POINTS[] = {{56, 64}, {142, 64}, {226, 64}};

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override { program_ = std::make_unique<ProgramUnderTest>(L"orvindale-settings.exe"); }
    void TearDown() override { program_.reset(); }

    ProgramUnderTest& program() { return *program_; }

    // Every test gets desktop folders of its own, never the real home ones.
    void use_profile(const std::wstring& user_profile, const std::wstring& public_folder) {
        program().set_environment(L"USERPROFILE", user_profile);
        program().set_environment(L"PUBLIC", public_folder);
    }

    // Starts the program with the files given (none written when empty) and
    // waits for its window to answer.
    void open(const std::string& settings_json, const std::string& config_toml = TEST_CONFIG) {
        if (!profile_set_) use_profile(scratch_.file(L"no-profile"), scratch_.file(L"no-public"));
        if (!settings_json.empty()) program().write_data_file(L"settings.json", settings_json);
        if (!config_toml.empty()) program().write_data_file(L"config.toml", config_toml);
        run_ = program().start({});
        window_ = wait_for_process_window(program().process_id(run_), L"OrvindaleSettingsClass",
                                          L"Orvindale Settings", std::chrono::seconds(30));
        ASSERT_NE(window_, nullptr) << "the settings window did not appear; the program "
                                    << (program().running(run_) ? "runs" : "ended")
                                    << ", standard error: " << program().standard_error(run_);
        ASSERT_TRUE(wait_until([&] { return IsWindowVisible(window_) != FALSE; }));
        ASSERT_TRUE(sync_with_window(window_));
        make_ready_for_clicks(window_);
    }

    HWND control(int id) const { return GetDlgItem(window_, id); }

    void pick_tab(int tab) {
        click_client(window_, TAB_POINTS[tab].x, TAB_POINTS[tab].y);
        ASSERT_TRUE(wait_until([&] { return SendMessageW(control(ID_TABS), TCM_GETCURSEL, 0, 0) == tab; }))
            << "tab " << tab;
        ASSERT_TRUE(sync_with_window(window_));
    }

    // Clicks Save & Close and waits for the program to end.
    std::optional<DWORD> save() {
        click_control(window_, control(ID_SAVE), 40);
        return program().wait_exit(run_, std::chrono::seconds(30));
    }

    std::string data_file(const wchar_t* name) const {
        return read_raw_file(program_->data_file(name)).value_or("<missing>");
    }

    TempDir scratch_;
    bool profile_set_ = false;
    std::unique_ptr<ProgramUnderTest> program_;
    size_t run_ = 0;
    HWND window_ = nullptr;
};

struct ExpectedControl {
    const wchar_t* class_name;
    int id;
    const wchar_t* text;
    DWORD style;  // beyond WS_CHILD
    DWORD ex_style;
    RECT rect;  // left, top, right, bottom after the first layout
    int list;   // 0 none, 1 General, 2 Advanced, 3 Hotkeys
};

// The window as the user first sees it. Drop-down lists are checked without
// their height (Windows reports their closed height).
// clang-format off
const ExpectedControl EXPECTED_CONTROLS[] = {
    {L"SysTabControl32", 1001, L"", WS_VISIBLE | WS_CLIPSIBLINGS, 0, {16, 52, 624, 442}, 0},
    {L"Static", 0, L"Orvindale API Key: (Copy from your profile page and paste below)", WS_VISIBLE, 0,
     {36, 96, 596, 120}, 1},
    {L"Edit", 1100, nullptr, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE,
     {36, 126, 596, 156}, 1},
    {L"Static", 0, L"Options that apply to both screenshots and video captures:", WS_VISIBLE, 0,
     {36, 176, 596, 200}, 1},
    {L"Button", 1101, L"Open tab in browser after capture", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
     {36, 210, 576, 238}, 1},
    {L"Button", 1102, L"Copy URL to clipboard after capture", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
     {36, 246, 576, 274}, 1},
    {L"Button", 1103, L"Play sound on capture (Camera shutter sound)", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
     0, {36, 282, 576, 310}, 1},
    {L"Static", 0, L"Screenshot compression:", WS_VISIBLE, 0, {36, 324, 266, 350}, 1},
    {L"ComboBox", 1104, nullptr, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, {270, 320, 596, 0}, 1},
    {L"Button", 1105, L"Create Desktop shortcuts for Orvindale, Video, and Settings",
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, {36, 364, 576, 392}, 1},
    {L"Static", 0, L"Orvindale Video Settings", 0, 0, {36, 96, 596, 122}, 2},
    {L"Static", 0, L"Maximum final video resolution:", 0, 0, {36, 136, 306, 162}, 2},
    {L"ComboBox", 1201, nullptr, WS_TABSTOP | CBS_DROPDOWNLIST, 0, {314, 132, 594, 0}, 2},
    {L"Static", 0, L"Maximum frame rate:", 0, 0, {36, 180, 306, 206}, 2},
    {L"ComboBox", 1202, nullptr, WS_TABSTOP | CBS_DROPDOWNLIST, 0, {314, 176, 594, 0}, 2},
    {L"Button", 1203, L"Record system audio (Speaker / Headphones)", WS_TABSTOP | BS_AUTOCHECKBOX, 0,
     {36, 226, 576, 254}, 2},
    {L"Button", 1204, L"Record microphone audio", WS_TABSTOP | BS_AUTOCHECKBOX, 0, {36, 262, 576, 290}, 2},
    {L"Static", 0, L"Screenshot shortcut:", 0, 0, {36, 90, 276, 116}, 3},
    {L"Edit", 1301, nullptr, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, {284, 86, 594, 112}, 3},
    {L"Static", 0, L"Video record shortcut:", 0, 0, {36, 134, 276, 160}, 3},
    {L"Edit", 1302, nullptr, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, {284, 130, 594, 156}, 3},
    {L"Static", 0,
     L"Click a shortcut box and press your key combination (e.g. Ctrl + J, Alt + PrintScreen). Press Backspace "
     L"or Delete to clear.",
     0, 0, {36, 175, 594, 213}, 3},
    {L"Static", 0,
     L"Note: Shortcuts are active while Orvindale is running in your system tray. You can also trigger captures "
     L"directly from your desktop shortcuts or tray icon.",
     0, 0, {36, 220, 594, 270}, 3},
    // The first WM_SIZE moves the push buttons 2 and 4 pixels right of where
    // they were made.
    {L"Button", 1002, L"Save & Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, {382, 444, 506, 478}, 0},
    {L"Button", 1003, L"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, {518, 444, 624, 478}, 0},
};
// clang-format on

TEST_F(SettingsWindow, OpensWithEveryControlOfTheGeneralTab) {
    open("{}");
    EXPECT_EQ(class_of(window_), L"OrvindaleSettingsClass");
    const LONG style = GetWindowLongW(window_, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 490);

    const std::vector<HWND> children = children_of(window_);
    ASSERT_EQ(children.size(), std::size(EXPECTED_CONTROLS));
    // (Wine answers WM_GETFONT from another process with no handle, so the
    // fonts are seen only in the screenshots.)
    for (size_t i = 0; i < children.size(); ++i) {
        const ExpectedControl& expected = EXPECTED_CONTROLS[i];
        const HWND child = children[i];
        SCOPED_TRACE(testing::Message() << "control " << i << " id " << expected.id);
        EXPECT_EQ(class_of(child), expected.class_name);
        EXPECT_EQ(GetDlgCtrlID(child), expected.id);
        if (expected.text) EXPECT_EQ(shown_text(child), expected.text);
        const DWORD child_style = GetWindowLongW(child, GWL_STYLE);
        EXPECT_EQ(child_style & expected.style, expected.style);
        EXPECT_EQ(child_style & WS_CHILD, static_cast<DWORD>(WS_CHILD));
        for (DWORD bit : {WS_VISIBLE, WS_TABSTOP, WS_CLIPSIBLINGS})
            EXPECT_EQ(child_style & bit, expected.style & bit) << std::hex << bit;
        if (expected.class_name == std::wstring(L"Edit"))
            EXPECT_EQ(child_style & ES_PASSWORD, expected.style & ES_PASSWORD);
        if (expected.class_name == std::wstring(L"Button"))
            EXPECT_EQ(child_style & BS_TYPEMASK, expected.style & BS_TYPEMASK);
        EXPECT_EQ(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, expected.ex_style);
        EXPECT_EQ(IsWindowVisible(child) != FALSE, (expected.style & WS_VISIBLE) != 0);
        const RECT rect = client_rect_of(window_, child);
        EXPECT_EQ(rect.left, expected.rect.left);
        EXPECT_EQ(rect.top, expected.rect.top);
        EXPECT_EQ(rect.right, expected.rect.right);
        if (expected.rect.bottom) EXPECT_EQ(rect.bottom, expected.rect.bottom);
    }

    // The tabs, the lists' items and the initial state of a default settings file.
    const HWND tabs = control(ID_TABS);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(control(ID_COMPRESSION), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(control(ID_RESOLUTION), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(control(ID_FPS), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(window_text(control(ID_RESOLUTION)), L"800 x 800 (Compact / Default)");
    EXPECT_EQ(window_text(control(ID_FPS)), L"30 FPS (Standard / Default)");
    EXPECT_EQ(window_text(control(ID_HOTKEY_SCREENSHOT)), L"PrintScreen");
    EXPECT_EQ(window_text(control(ID_HOTKEY_VIDEO)), L"Ctrl + PrintScreen");
    for (int id : {ID_OPEN_BROWSER, ID_COPY, ID_SOUND, ID_SYSTEM_AUDIO})
        EXPECT_TRUE(is_checked(control(id))) << id;
    for (int id : {ID_MIC, ID_SHORTCUTS}) EXPECT_FALSE(is_checked(control(id))) << id;
    EXPECT_EQ(SendMessageW(control(ID_API_KEY), WM_GETTEXTLENGTH, 0, 0), 13);  // "  stored key ", untrimmed
}

// Only a client area large enough moves the tab control, and a larger one
// the push buttons too; nothing else ever moves.
TEST_F(SettingsWindow, LayoutRuleMovesOnlyWhatFits) {
    open("{}");
    const HWND tabs = control(ID_TABS), save_button = control(ID_SAVE), cancel = control(ID_CANCEL);
    const auto rect_of = [&](HWND c) {
        const RECT r = client_rect_of(window_, c);
        return std::vector<LONG>{r.left, r.top, r.right - r.left, r.bottom - r.top};
    };
    const auto save_before = rect_of(save_button), cancel_before = rect_of(cancel);
    const auto key_before = rect_of(control(ID_API_KEY));
    SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(40, 490));
    EXPECT_EQ(rect_of(tabs), (std::vector<LONG>{16, 52, 608, 390}));
    SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 490));
    EXPECT_EQ(rect_of(tabs), (std::vector<LONG>{16, 52, 168, 390}));
    EXPECT_EQ(rect_of(save_button), save_before);
    EXPECT_EQ(rect_of(cancel), cancel_before);
    SendMessageW(window_, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(rect_of(tabs), (std::vector<LONG>{16, 52, 168, 390}));
    SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(700, 500));
    EXPECT_EQ(rect_of(tabs), (std::vector<LONG>{16, 52, 668, 400}));
    EXPECT_EQ(rect_of(save_button), (std::vector<LONG>{442, 454, 124, 34}));
    EXPECT_EQ(rect_of(cancel), (std::vector<LONG>{578, 454, 106, 34}));
    EXPECT_EQ(rect_of(control(ID_API_KEY)), key_before);
}

// The heading and the version are painted above the tabs on the light grey.
TEST_F(SettingsWindow, PaintsTheHeadingAndTheVersion) {
    open("{}");
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    const WindowDc screen(nullptr);
    const auto pixel = [&](int x, int y) { return GetPixel(screen.get(), origin.x + x, origin.y + y); };
    // Text pixels: dark ones in the heading's box, the version's ending
    // near the right edge less 20.
    int heading_dark = 0, version_rightmost = -1;
    const auto read_text_pixels = [&] {
        heading_dark = 0;
        version_rightmost = -1;
        for (int y = 12; y < 44; ++y) {
            for (int x = 18; x < 300; ++x)
                if (GetRValue(pixel(x, y)) < 0x80) ++heading_dark;
            for (int x = 300; x < 640; ++x)
                if (GetRValue(pixel(x, y)) < 0xC0) version_rightmost = std::max(version_rightmost, x);
        }
    };
    // The click that activated the window may have left a repaint pending
    // (the class's grey shows until it runs): wait for the painted area.
    EXPECT_TRUE(wait_until([&] {
        if (pixel(4, 4) != RGB(0xF0, 0xF0, 0xF0)) return false;
        read_text_pixels();
        return heading_dark > 50 && version_rightmost > 560;
    }));
    EXPECT_EQ(pixel(4, 4), RGB(0xF0, 0xF0, 0xF0));
    EXPECT_GT(heading_dark, 50);
    EXPECT_GT(version_rightmost, 560);
    EXPECT_LE(version_rightmost, 620);
}

// Clicking each tab shows exactly its controls; the tab control and the two
// push buttons stay visible throughout.
TEST_F(SettingsWindow, EachTabShowsExactlyItsControls) {
    open("{}");
    const std::vector<HWND> children = children_of(window_);
    ASSERT_EQ(children.size(), std::size(EXPECTED_CONTROLS));
    for (int tab : {1, 2, 0, 2, 1}) {
        pick_tab(tab);
        for (size_t i = 0; i < children.size(); ++i) {
            const int list = EXPECTED_CONTROLS[i].list;
            const bool shown = list == 0 || list == tab + 1;
            EXPECT_EQ(IsWindowVisible(children[i]) != FALSE, shown) << "tab " << tab << " control " << i;
        }
    }
}

TEST_F(SettingsWindow, InitialSelectionsOfTheEdgeCases) {
    struct Case {
        std::string resolution, compression;
        int fps;
        int resolution_item, fps_item, compression_item;
    };
    const Case cases[] = {
        {"1280 x 720", "lossless", 60, 1, 1, 1},
        {"1920X1080", "lossless ", 45, 0, 0, 0},
        {"1920x1080", "Lossless", 30, 2, 0, 0},
        {"640x480", "palette", 61, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        open("{\"general\": {\"image_compression\": \"" + c.compression +
             "\"}, \"video\": {\"max_resolution\": \"" + c.resolution +
             "\", \"max_fps\": " + std::to_string(c.fps) + "}}");
        SCOPED_TRACE(c.resolution);
        EXPECT_EQ(selection(control(ID_RESOLUTION)), c.resolution_item);
        EXPECT_EQ(selection(control(ID_FPS)), c.fps_item);
        EXPECT_EQ(selection(control(ID_COMPRESSION)), c.compression_item);
    }
}

TEST_F(SettingsWindow, UnreadableConfigOpensWithAnEmptyKeyBoxAndNoMessage) {
    open("{}", "api_endpoint = \"only one key\"\n");
    EXPECT_EQ(SendMessageW(control(ID_API_KEY), WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(FindWindowW(L"#32770", nullptr), nullptr);
    EXPECT_TRUE(program().running(run_));
}

// Without a display Wine can make no window: the failure is reported on
// standard error and the program ends with 1. Wine reads the display from
// the Unix environment, so the program is started from the Unix side.
TEST_F(SettingsWindow, WindowThatCannotBeMadeIsReportedWithExitCodeOne) {
    const auto out =
        run_unix_script("env -u DISPLAY wine '" + unix_path_of(program().exe()) + "' 2>&1; echo \"exit $?\"");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, "Error: Failed to create settings window\nexit 1\n");
}

// --- the hotkey boxes ---

class HotkeyBoxes : public SettingsWindow {
protected:
    void SetUp() override {
        SettingsWindow::SetUp();
        open("{}");
        pick_tab(2);
        box_ = control(ID_HOTKEY_SCREENSHOT);
        other_ = control(ID_HOTKEY_VIDEO);
        click_control(window_, box_);
        ASSERT_TRUE(wait_until([&] { return focus_of_window_thread() == box_; }));
    }
    void TearDown() override {
        for (WORD key : {VK_CONTROL, VK_SHIFT, VK_MENU, VK_LWIN, VK_RWIN}) key_up(key);
        SettingsWindow::TearDown();
    }

    HWND focus_of_window_thread() const {
        GUITHREADINFO info{sizeof info};
        GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info);
        return info.hwndFocus;
    }

    // Holds the modifiers in the order given, presses the key, lets go.
    void press(std::initializer_list<WORD> modifiers, WORD key) {
        for (WORD m : modifiers) key_down(m);
        key_press(key);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) key_up(*it);
    }

    bool box_shows(HWND box, const std::wstring& text) {
        return wait_until([&] { return window_text(box) == text; });
    }

    // Input arrives in order: once a key pressed in the other box shows
    // there, every key sent to the first box before it has been handled.
    void settle() {
        click_control(window_, other_);
        ASSERT_TRUE(wait_until([&] { return focus_of_window_thread() == other_; }));
        const std::wstring marker = window_text(other_) == L"Q" ? L"W" : L"Q";
        key_press(marker[0]);
        ASSERT_TRUE(box_shows(other_, marker));
        click_control(window_, box_);
        ASSERT_TRUE(wait_until([&] { return focus_of_window_thread() == box_; }));
    }

    HWND box_ = nullptr, other_ = nullptr;
};

TEST_F(HotkeyBoxes, RecordPressedCombinationsAsHotkeyText) {
    press({VK_CONTROL, VK_SHIFT}, 'S');
    EXPECT_TRUE(box_shows(box_, L"Ctrl + Shift + S")) << narrow(window_text(box_));
    press({}, 'S');
    EXPECT_TRUE(box_shows(box_, L"S"));
    press({VK_MENU}, VK_SNAPSHOT);
    EXPECT_TRUE(box_shows(box_, L"Alt + PrintScreen")) << narrow(window_text(box_));
    press({VK_RWIN}, VK_F12);
    EXPECT_TRUE(box_shows(box_, L"Win + F12")) << narrow(window_text(box_));
    press({VK_CONTROL}, VK_OEM_3);
    EXPECT_TRUE(box_shows(box_, L"Ctrl + `")) << narrow(window_text(box_));
    press({VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN}, '1');
    EXPECT_TRUE(box_shows(box_, L"Ctrl + Alt + Shift + Win + 1")) << narrow(window_text(box_));
    press({}, VK_F10);
    EXPECT_TRUE(box_shows(box_, L"F10"));
    press({VK_LWIN, VK_SHIFT, VK_MENU, VK_CONTROL}, '1');
    EXPECT_TRUE(box_shows(box_, L"Ctrl + Alt + Shift + Win + 1")) << narrow(window_text(box_));
}

TEST_F(HotkeyBoxes, KeysWithoutANameLeaveTheText) {
    press({VK_CONTROL}, 'J');
    ASSERT_TRUE(box_shows(box_, L"Ctrl + J"));
    key_press(VK_SHIFT);
    key_press(VK_CONTROL);
    key_press(VK_RETURN);
    for (WORD key : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_NUMPAD1, VK_NUMPAD5, VK_ESCAPE, VK_F13})
        key_press(key);
    press({VK_CONTROL}, VK_NUMPAD0);
    settle();
    EXPECT_EQ(window_text(box_), L"Ctrl + J");
}

TEST_F(HotkeyBoxes, BackspaceAndDeleteClearWithOrWithoutCtrl) {
    const std::pair<std::initializer_list<WORD>, WORD> clears[] = {
        {{}, VK_BACK}, {{VK_CONTROL}, VK_BACK}, {{}, VK_DELETE}, {{VK_CONTROL}, VK_DELETE}};
    for (const auto& [modifiers, key] : clears) {
        press({}, 'K');
        ASSERT_TRUE(box_shows(box_, L"K"));
        press(modifiers, key);
        EXPECT_TRUE(box_shows(box_, L"")) << key;
    }
}

// --- Save & Close ---

TEST_F(SettingsWindow, SaveWritesBothFilesFromTheControls) {
    // Loaded values that Save does not keep: a spaced resolution, an
    // unknown frame rate and compression.
    open(
        "{\"general\": {\"open_browser\": true, \"image_compression\": \"png-best\"}, \"video\": "
        "{\"max_resolution\": \"1280 x 720\", \"max_fps\": 45, \"record_mic_audio\": true}, \"hotkeys\": "
        "{\"screenshot\": \"Alt + F1\"}}");
    // A key pasted with blanks and tabs around it.
    SendMessageW(control(ID_API_KEY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L" \tnew-key\t "));
    click_control(window_, control(ID_OPEN_BROWSER));
    ASSERT_TRUE(wait_until([&] { return !is_checked(control(ID_OPEN_BROWSER)); }));
    pick_tab(2);
    // The screenshot box cleared: its default is saved. The video box records a new one.
    click_control(window_, control(ID_HOTKEY_SCREENSHOT));
    key_press(VK_BACK);
    ASSERT_TRUE(wait_until([&] { return window_text(control(ID_HOTKEY_SCREENSHOT)).empty(); }));
    click_control(window_, control(ID_HOTKEY_VIDEO));
    key_down(VK_CONTROL);
    key_press('J');
    key_up(VK_CONTROL);
    ASSERT_TRUE(wait_until([&] { return window_text(control(ID_HOTKEY_VIDEO)) == L"Ctrl + J"; }));
    pick_tab(1);
    click_control(window_, control(ID_SYSTEM_AUDIO));
    ASSERT_TRUE(wait_until([&] { return !is_checked(control(ID_SYSTEM_AUDIO)); }));

    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(data_file(L"config.toml"),
              "api_endpoint = \"http://127.0.0.1:9/api\"\napi_key = \"new-key\"\n");
    AppSettings expected;
    expected.general.open_browser = false;
    expected.video.max_resolution = "1280x720";
    expected.video.max_fps = 30;
    expected.video.record_system_audio = false;
    expected.video.record_mic_audio = true;
    expected.hotkeys.screenshot = "PrintScreen";
    expected.hotkeys.video = "Ctrl + J";
    EXPECT_EQ(data_file(L"settings.json"), write_settings_json(expected));
}

TEST_F(SettingsWindow, SaveChoosesListItemsByKeyboardAndMouse) {
    open("{\"video\": {\"max_resolution\": \"640x480\"}}", "not toml at all");
    click_control(window_, control(ID_COMPRESSION), 40);  // opens the list
    key_press(VK_DOWN);
    key_press(VK_RETURN);
    ASSERT_TRUE(wait_until([&] { return selection(control(ID_COMPRESSION)) == 1; }));
    pick_tab(1);
    click_control(window_, control(ID_FPS), 40);
    key_press(VK_DOWN);
    key_press(VK_RETURN);
    ASSERT_TRUE(wait_until([&] { return selection(control(ID_FPS)) == 1; }));
    SendMessageW(control(ID_API_KEY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed"));

    EXPECT_EQ(save(), 0u);
    // config.toml did not load: it is replaced by the default endpoint with the typed key.
    EXPECT_EQ(data_file(L"config.toml"),
              write_config_toml(Config{std::string(DEFAULT_API_ENDPOINT), "typed"}));
    AppSettings expected;
    expected.general.image_compression = IMAGE_COMPRESSION_LOSSLESS;
    expected.video.max_resolution = "800x800";
    expected.video.max_fps = 60;
    EXPECT_EQ(data_file(L"settings.json"), write_settings_json(expected));
}

// Hotkey texts the boxes were filled with and nobody touched are saved as
// they are, not replaced by the defaults.
TEST_F(SettingsWindow, UntouchedHotkeyTextsSurviveSave) {
    open("{\"hotkeys\": {\"screenshot\": \"Alt + F1\", \"video\": \"Ctrl + Shift + 9\"}}");
    pick_tab(2);
    EXPECT_EQ(save(), 0u);
    AppSettings expected;
    expected.hotkeys.screenshot = "Alt + F1";
    expected.hotkeys.video = "Ctrl + Shift + 9";
    EXPECT_EQ(data_file(L"settings.json"), write_settings_json(expected));
}

// A config.toml that exists but does not load is the user's: Save leaves it
// byte for byte unless the key box was edited, and then keeps its bytes as
// config.toml.invalid (replacing an older copy) before writing the new one.
TEST_F(SettingsWindow, ConfigThatDoesNotLoadIsReplacedOnlyForAnEditedKeyAndKept) {
    const std::string keys = "api_endpoint = \"http://127.0.0.1:9/api\"\napi_key = \"my key\"\n";
    std::string large = keys + "#";
    large.resize(MAX_CONFIG_FILE_BYTES + 10, 'c');
    large += "\n";
    const std::string deep = keys + "x = " + std::string(200, '[') + std::string(200, ']') + "\n";
    const std::pair<const char*, std::string> cases[] = {
        {"stray line", keys + "stray\n"},
        {"larger than 1 MiB", large},
        {"nested too deep", deep},
        {"not UTF-8", "api_endpoint = \"http://127.0.0.1:9/\xFF\"\napi_key = \"my key\"\n"},
    };
    for (const auto& [name, text] : cases) {
        for (bool edited : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (edited ? ", key edited" : ", key untouched"));
            SetUp();
            program().write_data_file(L"config.toml.invalid", "an older copy");
            open("{}", text);
            ASSERT_EQ(SendMessageW(control(ID_API_KEY), WM_GETTEXTLENGTH, 0, 0), 0);  // it did not load
            if (edited)
                SendMessageW(control(ID_API_KEY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L" typed "));
            EXPECT_EQ(save(), 0u);
            if (edited) {
                EXPECT_EQ(data_file(L"config.toml"),
                          write_config_toml(Config{std::string(DEFAULT_API_ENDPOINT), "typed"}));
                EXPECT_TRUE(data_file(L"config.toml.invalid") == text);
            } else {
                EXPECT_TRUE(data_file(L"config.toml") == text);
                EXPECT_EQ(data_file(L"config.toml.invalid"), "an older copy");
            }
            EXPECT_EQ(data_file(L"settings.json"), write_settings_json(AppSettings{}));
        }
    }
}

// When its copy cannot be kept (a folder holds the name), the file that does
// not load stays and the error box says why; settings.json is still written.
TEST_F(SettingsWindow, ConfigWhoseCopyCannotBeKeptStaysAndTheBoxSaysSo) {
    const std::string text = "api_endpoint = \"http://127.0.0.1:9/api\"\napi_key = \"my key\"\nstray\n";
    create_directories(program().data_file(L"config.toml.invalid"));
    open("{}", text);
    SendMessageW(control(ID_API_KEY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed"));
    click_control(window_, control(ID_SAVE), 40);
    const HWND box = wait_for_message_box(L"Orvindale Settings Error", std::chrono::seconds(30));
    ASSERT_NE(box, nullptr);
    const std::wstring shown = message_box_text(box);
    EXPECT_EQ(shown.rfind(L"Failed to save config.toml:\nFailed to keep the old file as \"", 0), 0u)
        << narrow(shown);
    EXPECT_NE(shown.find(L"\\\\Orvindale\\\\config.toml.invalid\": "), std::wstring::npos) << narrow(shown);
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(program().wait_exit(run_, std::chrono::seconds(30)), 0u);
    EXPECT_EQ(data_file(L"config.toml"), text);
    EXPECT_EQ(data_file(L"settings.json"), write_settings_json(AppSettings{}));
}

// The reload request reaches the daemon's pipe only once settings.json is
// on disk; a stand-in daemon reads the file when the byte arrives.
TEST_F(SettingsWindow, SaveSendsTheReloadByteAfterTheFilesAreWritten) {
    if (FindWindowW(L"OrvindaleDaemonClass", nullptr)) GTEST_SKIP() << "a daemon holds the pipe";
    FakeDaemonPipe daemon = listen_as_daemon();
    ASSERT_TRUE(daemon.pipe);
    open("{}");
    pick_tab(2);
    click_control(window_, control(ID_HOTKEY_SCREENSHOT));
    key_down(VK_MENU);
    key_press('P');
    key_up(VK_MENU);
    ASSERT_TRUE(wait_until([&] { return window_text(control(ID_HOTKEY_SCREENSHOT)) == L"Alt + P"; }));
    click_control(window_, control(ID_SAVE), 40);
    const auto bytes = daemon.receive(std::chrono::seconds(30));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, std::string(1, '\x04'));
    const auto settings = parse_settings_json(data_file(L"settings.json"));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->hotkeys.screenshot, "Alt + P");
    EXPECT_EQ(program().wait_exit(run_, std::chrono::seconds(30)), 0u);
}

// Both files unwritable (folders stand in their place): one box, owned by
// the window, with the config.toml message only; then the window closes.
TEST_F(SettingsWindow, BothWritesFailingShowOnlyTheConfigMessage) {
    create_directories(program().data_file(L"config.toml"));
    create_directories(program().data_file(L"settings.json"));
    open("", "");
    EXPECT_TRUE(program().running(run_));
    click_control(window_, control(ID_SAVE), 40);
    const HWND box = wait_for_message_box(L"Orvindale Settings Error", std::chrono::seconds(30));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetWindow(box, GW_OWNER), window_);
    const std::wstring text = message_box_text(box);
    EXPECT_EQ(text.rfind(L"Failed to save config.toml:\n", 0), 0u) << narrow(text);
    EXPECT_EQ(text.find(L"settings.json"), std::wstring::npos) << narrow(text);
    EXPECT_NE(text.find(L"Failed to write config file to "), std::wstring::npos) << narrow(text);
    EXPECT_TRUE(message_box_has_button(box, IDOK));
    EXPECT_FALSE(message_box_has_button(box, IDCANCEL));
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(program().wait_exit(run_, std::chrono::seconds(30)), 0u);
}

TEST_F(SettingsWindow, OnlyTheSettingsWriteFailingShowsItsMessage) {
    create_directories(program().data_file(L"settings.json"));
    open("", TEST_CONFIG);
    click_control(window_, control(ID_SAVE), 40);
    const HWND box = wait_for_message_box(L"Orvindale Settings Error", std::chrono::seconds(30));
    ASSERT_NE(box, nullptr);
    const std::wstring text = message_box_text(box);
    EXPECT_EQ(text.rfind(L"Failed to save settings.json:\n", 0), 0u) << narrow(text);
    EXPECT_GT(text.size(), std::wstring(L"Failed to save settings.json:\n").size());
    EXPECT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(program().wait_exit(run_, std::chrono::seconds(30)), 0u);
    EXPECT_EQ(data_file(L"config.toml"),
              "api_endpoint = \"http://127.0.0.1:9/api\"\napi_key = \"stored key\"\n");
}

// Cancel and the close box: no file written, no byte sent, exit code 0.
TEST_F(SettingsWindow, CancelAndTheCloseBoxWriteNothingAndSendNothing) {
    if (FindWindowW(L"OrvindaleDaemonClass", nullptr)) GTEST_SKIP() << "a daemon holds the pipe";
    const std::string settings = "{\"general\": {\"play_sound\": false}}";
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "Cancel");
        SetUp();
        FakeDaemonPipe daemon = listen_as_daemon();
        ASSERT_TRUE(daemon.pipe);
        open(settings);
        click_control(window_, control(ID_OPEN_BROWSER));
        ASSERT_TRUE(wait_until([&] { return !is_checked(control(ID_OPEN_BROWSER)); }));
        if (close_box) {
            // The close box of the caption, found by asking the window: the
            // middle of the points it calls HTCLOSE.
            RECT outer{};
            GetWindowRect(window_, &outer);
            LONG sum_x = 0, sum_y = 0, points = 0;
            for (int dx = 1; dx < 80; ++dx) {
                for (int dy = 1; dy < 50; ++dy) {
                    const POINT p{outer.right - dx, outer.top + dy};
                    if (SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTCLOSE) continue;
                    sum_x += p.x;
                    sum_y += p.y;
                    ++points;
                }
            }
            ASSERT_GT(points, 0);
            click_at(sum_x / points, sum_y / points);
        } else {
            click_control(window_, control(ID_CANCEL), 40);
        }
        EXPECT_EQ(program().wait_exit(run_, std::chrono::seconds(30)), 0u);
        EXPECT_EQ(data_file(L"settings.json"), settings);
        EXPECT_EQ(data_file(L"config.toml"), TEST_CONFIG);
        // The process has ended: a byte it sent would be waiting already.
        EXPECT_FALSE(daemon.receive(std::chrono::milliseconds(300)).has_value());
    }
}

// --- desktop shortcuts through the stand-in PowerShell ---

class DesktopShortcuts : public SettingsWindow {
protected:
    void SetUp() override {
        SettingsWindow::SetUp();
        // The stand-in in place of the system's Windows PowerShell; copies
        // that record their start lie beside the program and first on the
        // search path, and must not run.
        ASSERT_TRUE(powershell_.placed());
        tools_ = powershell_.folder();
        for (const wchar_t* log : {L"powershell-command-lines.txt", L"powershell-process.txt"})
            DeleteFileW(powershell_.beside(log).c_str());
        const std::wstring decoys = scratch_.file(L"tools");
        create_directories(decoys);
        CopyFileW((bin_folder() + L"recording_program.exe").c_str(), (decoys + L"\\powershell.exe").c_str(),
                  FALSE);
        program().copy_beside(L"recording_program.exe", L"powershell.exe");
        program().set_environment(L"ORV_TEST_RUN_LOG", decoy_log());
        wchar_t path[32767] = {};
        GetEnvironmentVariableW(L"PATH", path, 32767);
        program().set_environment(L"PATH", decoys + L";" + path);
        profile_ = scratch_.file(L"users\\ann");
        public_ = scratch_.file(L"users\\Public");
    }

    void use_desktops(const std::wstring& profile, const std::wstring& public_folder) {
        profile_ = profile;
        public_ = public_folder;
        use_profile(profile_, public_);
        profile_set_ = true;
    }

    static void put_shortcuts(const std::wstring& folder, int count = 3) {
        create_directories(folder);
        const wchar_t* names[] = {L"Orvindale.lnk", L"Orvindale Video.lnk", L"Orvindale Settings.lnk"};
        for (int i = 0; i < count; ++i) write_raw_file(folder + L"\\" + names[i], "old");
    }

    static std::vector<std::wstring> entries(const std::wstring& folder) { return folder_entries(folder); }

    std::vector<std::string> command_lines() const {
        std::vector<std::string> lines;
        const std::string text = read_raw_file(tools_ + L"\\powershell-command-lines.txt").value_or("");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    void tick_and_save() {
        if (!is_checked(control(ID_SHORTCUTS))) click_control(window_, control(ID_SHORTCUTS));
        ASSERT_TRUE(wait_until([&] { return is_checked(control(ID_SHORTCUTS)); }));
        EXPECT_EQ(save(), 0u);
    }

    // The stand-in PowerShell writes the first `count` shortcuts of the
    // script and succeeds, as the real one does with all three.
    void powershell_saves(int count) {
        program().set_environment(L"POWERSHELL_STAND_IN_SAVES", std::to_wstring(count));
    }

    // Each shortcut file of the folder with its bytes.
    static std::vector<std::pair<std::wstring, std::string>> files_in(const std::wstring& folder) {
        std::vector<std::pair<std::wstring, std::string>> files;
        for (const auto& name : folder_entries(folder))
            files.emplace_back(name, read_raw_file(folder + L"\\" + name).value_or("<unreadable>"));
        return files;
    }

    std::wstring decoy_log() const { return scratch_.file(L"decoys.log"); }

    SystemProgramStandIn powershell_{L"powershell.exe", L"powershell"};
    std::wstring tools_, profile_, public_;
};

// The three shortcut files as the stand-in PowerShell writes them, in name
// order.
const std::vector<std::pair<std::wstring, std::string>> FRESH_SHORTCUTS = {
    {L"Orvindale Settings.lnk", "new"}, {L"Orvindale Video.lnk", "new"}, {L"Orvindale.lnk", "new"}};

// The first `count` shortcut files as put_shortcuts writes them, in name order.
std::vector<std::pair<std::wstring, std::string>> old_shortcuts(int count) {
    std::vector<std::pair<std::wstring, std::string>> files;
    if (count >= 3) files.emplace_back(L"Orvindale Settings.lnk", "old");
    if (count >= 2) files.emplace_back(L"Orvindale Video.lnk", "old");
    files.emplace_back(L"Orvindale.lnk", "old");
    return files;
}

std::string expected_command_line(const std::string& desktop, const std::string& install) {
    const auto q = [](std::string text) {
        std::string out;
        for (char c : text) {
            out += c;
            if (c == '\'') out += '\'';
        }
        return out;
    };
    const std::string d = q(desktop), i = q(install);
    return "powershell -NoProfile -NonInteractive -Command \"$ws = New-Object -ComObject WScript.Shell; $s1 "
           "= "
           "$ws.CreateShortcut('" +
           d + "\\Orvindale.lnk'); $s1.TargetPath = '" + i + "\\orvindale.exe'; $s1.WorkingDirectory = '" +
           i +
           "'; $s1.Description = 'Capture and share screenshots'; $s1.Save(); $s2 = $ws.CreateShortcut('" +
           d + "\\Orvindale Video.lnk'); $s2.TargetPath = '" + i +
           "\\orvindale-video.exe'; $s2.WorkingDirectory = '" + i +
           "'; $s2.Description = 'Capture and share video clips and GIFs'; $s2.Save(); $s3 = "
           "$ws.CreateShortcut('" +
           d + "\\Orvindale Settings.lnk'); $s3.TargetPath = '" + i +
           "\\orvindale-settings.exe'; $s3.WorkingDirectory = '" + i +
           "'; $s3.Description = 'Configure Orvindale options and API key'; $s3.Save();\"";
}

TEST_F(DesktopShortcuts, TickedRemovesEveryOldShortcutAndMakesThemOnTheFirstDesktop) {
    use_desktops(profile_, public_);
    put_shortcuts(profile_ + L"\\Desktop", 1);
    put_shortcuts(profile_ + L"\\OneDrive\\Desktop", 2);
    put_shortcuts(public_ + L"\\Desktop", 2);
    write_raw_file(public_ + L"\\Desktop\\notes.txt", "mine");
    program().copy_beside(L"settings_stand_in.exe", L"orvindale.exe");
    powershell_saves(3);
    open("{}");
    EXPECT_FALSE(is_checked(control(ID_SHORTCUTS)));  // no folder holds all three
    tick_and_save();

    const auto lines = command_lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected =
        expected_command_line(narrow(profile_ + L"\\Desktop"), narrow(program().app_folder()));
    EXPECT_EQ(lines[0], expected);
    // Argument for argument, as the C runtime's parser reads the line.
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(widen(lines[0]).c_str(), &count);
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(count, 5);
    EXPECT_STREQ(args[0], L"powershell");
    EXPECT_STREQ(args[1], L"-NoProfile");
    EXPECT_STREQ(args[2], L"-NonInteractive");
    EXPECT_STREQ(args[3], L"-Command");
    const size_t quote = expected.find('"');
    EXPECT_EQ(narrow(args[4]), expected.substr(quote + 1, expected.size() - quote - 2));
    LocalFree(args);
    // Nothing to read. (Whether a console window was made cannot be seen
    // under Wine, which shows none either way.)
    EXPECT_EQ(read_raw_file(tools_ + L"\\powershell-process.txt").value_or(""), "standard input: 0 bytes\n");
    // The new shortcuts are there, so the old copies elsewhere are gone.
    EXPECT_EQ(files_in(profile_ + L"\\Desktop"), FRESH_SHORTCUTS);
    EXPECT_EQ(read_raw_file(decoy_log()).value_or(""), "")
        << "a copy of PowerShell beside it or on the path ran";
    EXPECT_TRUE(entries(profile_ + L"\\OneDrive\\Desktop").empty());
    EXPECT_EQ(entries(public_ + L"\\Desktop"), std::vector<std::wstring>{L"notes.txt"});
}

// Until PowerShell has succeeded and the three new shortcuts are there, no
// old one is removed: a failing script, one that makes nothing and one that
// makes two of three.
TEST_F(DesktopShortcuts, TickedKeepsTheOldShortcutsUntilTheNewOnesAreThere) {
    struct Case {
        const char* name;
        std::optional<int> saves;  // none: the stand-in fails and makes nothing
        std::vector<std::pair<std::wstring, std::string>> user_desktop_after;
    };
    const Case cases[] = {
        {"failing", std::nullopt, {{L"Orvindale.lnk", "old"}}},
        {"making none", 0, {{L"Orvindale.lnk", "old"}}},
        {"making two", 2, {{L"Orvindale Video.lnk", "new"}, {L"Orvindale.lnk", "new"}}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::wstring root = scratch_.file(L"case" + std::to_wstring(run++));
        use_desktops(root + L"\\ann", root + L"\\Public");
        put_shortcuts(profile_ + L"\\Desktop", 1);
        put_shortcuts(profile_ + L"\\OneDrive\\Desktop", 2);
        put_shortcuts(public_ + L"\\Desktop");
        if (c.saves) powershell_saves(*c.saves);
        open("{}");
        tick_and_save();
        EXPECT_EQ(files_in(profile_ + L"\\Desktop"), c.user_desktop_after);
        EXPECT_EQ(files_in(profile_ + L"\\OneDrive\\Desktop"), old_shortcuts(2));
        EXPECT_EQ(files_in(public_ + L"\\Desktop"), old_shortcuts(3));
    }
}

TEST_F(DesktopShortcuts, QuotesInTheUserFolderNameAreDoubled) {
    // A name whose typographic quote would otherwise end the literal and
    // run the rest as script.
    use_desktops(scratch_.file(L"users\\Ann\u2019; Remove-Item x; \u2019s'"), public_);
    create_directories(profile_ + L"\\Desktop");
    open("{}");
    tick_and_save();
    const auto lines = command_lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string desktop = narrow(profile_ + L"\\Desktop");
    std::string doubled;
    for (size_t i = 0; i < desktop.size(); ++i) {
        doubled += desktop[i];
        if (desktop.compare(i, 3, "\xE2\x80\x99") == 0) {
            doubled += desktop.substr(i + 1, 2) + "\xE2\x80\x99";
            i += 2;
        }
    }
    // No orvindale.exe beside the program: the standard install folder.
    EXPECT_EQ(lines[0], expected_command_line(doubled, "C:\\Program Files\\orvindale"));
    EXPECT_NE(
        lines[0].find("Ann\xE2\x80\x99\xE2\x80\x99; Remove-Item x; \xE2\x80\x99\xE2\x80\x99s''\\Desktop"),
        std::string::npos);
}

TEST_F(DesktopShortcuts, WithoutTheUserDesktopTheOneDriveDesktopIsTheTarget) {
    use_desktops(profile_, public_);
    create_directories(profile_ + L"\\OneDrive\\Desktop");
    create_directories(public_ + L"\\Desktop");
    open("{}");
    tick_and_save();
    const auto lines = command_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], expected_command_line(narrow(profile_ + L"\\OneDrive\\Desktop"),
                                              "C:\\Program Files\\orvindale"));
}

TEST_F(DesktopShortcuts, UntickedRemovesFromEveryDesktopAndStartsNothing) {
    use_desktops(profile_, public_);
    put_shortcuts(profile_ + L"\\Desktop");
    put_shortcuts(profile_ + L"\\OneDrive\\Desktop", 1);
    put_shortcuts(public_ + L"\\Desktop");
    write_raw_file(profile_ + L"\\Desktop\\keep.lnk", "mine");
    open("{}");
    ASSERT_TRUE(is_checked(control(ID_SHORTCUTS)));  // the user's Desktop holds all three
    click_control(window_, control(ID_SHORTCUTS));
    ASSERT_TRUE(wait_until([&] { return !is_checked(control(ID_SHORTCUTS)); }));
    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(entries(profile_ + L"\\Desktop"), std::vector<std::wstring>{L"keep.lnk"});
    EXPECT_TRUE(entries(profile_ + L"\\OneDrive\\Desktop").empty());
    EXPECT_TRUE(entries(public_ + L"\\Desktop").empty());
    EXPECT_TRUE(command_lines().empty());
}

TEST_F(DesktopShortcuts, NoDesktopFolderMeansNothingAtAll) {
    use_desktops(profile_, public_);
    create_directories(profile_);
    create_directories(public_);
    open("{}");
    tick_and_save();
    EXPECT_TRUE(command_lines().empty());
}

// PUBLIC naming the user's folder, with a trailing separator or in other
// letters: one target, and the shortcuts just made there stay, though the
// folder is also reached as another desktop whose old copies are removed.
// (That the paths give one desktop is the portable desktop folder tests'.)
TEST_F(DesktopShortcuts, SameFolderForPublicAndProfileGivesOneTarget) {
    int run = 0;
    for (const wchar_t* public_spelling : {L"\\ann\\", L"\\ANN"}) {
        SCOPED_TRACE(narrow(public_spelling));
        SetUp();
        const std::wstring root = scratch_.file(L"case" + std::to_wstring(run++));
        use_desktops(root + L"\\ann", root + public_spelling);
        put_shortcuts(profile_ + L"\\Desktop");
        DeleteFileW((tools_ + L"\\powershell-command-lines.txt").c_str());
        powershell_saves(3);
        open("{}");
        EXPECT_TRUE(is_checked(control(ID_SHORTCUTS)));
        EXPECT_EQ(save(), 0u);
        const auto lines = command_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  expected_command_line(narrow(profile_ + L"\\Desktop"), "C:\\Program Files\\orvindale"));
        EXPECT_EQ(files_in(profile_ + L"\\Desktop"), FRESH_SHORTCUTS);
    }
}

// The checkbox shows the shortcuts the files show: all three in one folder.
TEST_F(DesktopShortcuts, CheckboxFollowsTheFilesOnTheNextStart) {
    use_desktops(profile_, public_);
    put_shortcuts(profile_ + L"\\Desktop", 2);
    put_shortcuts(profile_ + L"\\OneDrive\\Desktop", 2);
    create_directories(public_ + L"\\Desktop");
    open("{}");
    EXPECT_FALSE(is_checked(control(ID_SHORTCUTS)));
    click_control(window_, control(ID_CANCEL), 40);
    ASSERT_EQ(program().wait_exit(run_, std::chrono::seconds(30)), 0u);

    put_shortcuts(public_ + L"\\Desktop");
    open("");
    EXPECT_TRUE(is_checked(control(ID_SHORTCUTS)));
}

// --- with the tray daemon ---

// Ends the process of a window when the test leaves, should it still run.
class ProcessOfWindow {
public:
    explicit ProcessOfWindow(HWND window) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        process_.reset(
            OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    }
    ~ProcessOfWindow() {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.get(), 99);
    }
    std::optional<DWORD> wait_exit() const {
        DWORD code = 0;
        if (!process_ || WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_.get(), &code))
            return std::nullopt;
        return code;
    }

private:
    UniqueHandleNull process_;
};

using SettingsWithDaemon = DaemonFixture;

// The tray menu's "Settings..." opens the window when both programs lie in
// one folder; a screenshot hotkey recorded and saved there is the daemon's
// at once, without a restart.
TEST_F(SettingsWithDaemon, TrayMenuOpensSettingsAndASavedHotkeyTakesEffect) {
    // The settings program inherits the daemon's environment: desktop
    // folders of the test's own, never the prefix's links into the home.
    const TempDir profile;
    SetEnvironmentVariableW(L"USERPROFILE", profile.file(L"user").c_str());
    SetEnvironmentVariableW(L"PUBLIC", profile.file(L"public").c_str());
    start_daemon();
    program().copy_beside(L"orvindale-settings.exe", L"orvindale-settings.exe");
    ASSERT_TRUE(hotkey_taken(0, VK_SNAPSHOT));

    PostMessageW(daemon_window(), 0x465 /* the tray callback */, 1, WM_RBUTTONUP);
    ASSERT_NE(wait_for_visible_window(L"#32768"), nullptr);
    key_press(VK_UP);  // Exit
    key_press(VK_UP);  // Settings..., over the separator
    key_press(VK_RETURN);
    const HWND window =
        wait_for_visible_window(L"OrvindaleSettingsClass", L"Orvindale Settings", std::chrono::seconds(30));
    ASSERT_NE(window, nullptr);
    const ProcessOfWindow settings_process(window);
    ASSERT_TRUE(sync_with_window(window));
    make_ready_for_clicks(window);

    click_client(window, TAB_POINTS[2].x, TAB_POINTS[2].y);
    const HWND box = GetDlgItem(window, ID_HOTKEY_SCREENSHOT);
    ASSERT_TRUE(wait_until([&] { return IsWindowVisible(box) != FALSE; }));
    ASSERT_TRUE(sync_with_window(window));
    click_control(window, box);
    key_down(VK_MENU);
    key_press(VK_F7);
    key_up(VK_MENU);
    ASSERT_TRUE(wait_until([&] { return window_text(box) == L"Alt + F7"; })) << narrow(window_text(box));
    click_control(window, GetDlgItem(window, ID_SAVE), 40);
    EXPECT_EQ(settings_process.wait_exit(), 0u);

    ASSERT_TRUE(wait_for_reload_handled());
    EXPECT_FALSE(hotkey_taken(0, VK_SNAPSHOT));
    EXPECT_TRUE(hotkey_taken(MOD_ALT, VK_F7));
    key_down(VK_MENU);
    key_press(VK_F7);
    key_up(VK_MENU);
    const HWND overlay = wait_for_overlay();
    ASSERT_NE(overlay, nullptr);
    key_press(VK_ESCAPE);
    EXPECT_TRUE(wait_for_window_gone(overlay));
}

}  // namespace
}  // namespace orv::test
