#include "share_link.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/system_text.h"
#include "support/clipboard.h"
#include "support/test_env.h"

namespace orv {
namespace {

using test::read_clipboard_text;

TEST(Clipboard, HoldsTheLinkAsUnicodeText) {
    // The bytes are UTF-8: two for each accented letter and four for the emoji, which needs a
    // surrogate pair in the clipboard's UTF-16.
    const std::string link = "https://example.com/\xC3\xA9t\xC3\xA9/\xF0\x9F\x93\xB7.png";
    copy_to_clipboard(link);
    EXPECT_EQ(read_clipboard_text(), link);
}

TEST(Clipboard, WaitsForAnotherHolderToLetGo) {
    copy_to_clipboard("before");
    // Another thread's window holds the clipboard open for a moment, as a
    // clipboard manager might.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HWND window =
            CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(OpenClipboard(window));
        SetEvent(opened);
        Sleep(150);
        CloseClipboard();
        DestroyWindow(window);
    });
    WaitForSingleObject(opened, 5000);
    copy_to_clipboard("https://example.com/after");
    holder.join();
    CloseHandle(opened);
    EXPECT_EQ(read_clipboard_text(), "https://example.com/after");
}

TEST(Browser, OpensWebLinksAndNothingElse) {
    const std::wstring log = test::browser_log_path();
    ASSERT_FALSE(log.empty()) << "ORVINDALE_BROWSER_LOG is not set";
    const std::string before = test::read_text_file(log);

    open_in_browser("C:\\windows\\system32\\notepad.exe");
    open_in_browser("file:///C:/windows/system32/notepad.exe");
    // Links a browser would not take as one URL: a quote would end the link
    // on the browser's command line, and a very long one has overrun the
    // shell's buffers.
    open_in_browser("http://127.0.0.1/a\"b\"c");
    open_in_browser("https://example.com/" + std::string(3000, 'a'));
    const std::string marker = "https://example.com/marker-" + std::to_string(GetTickCount64());
    open_in_browser(marker);

    // The shell hands the link over asynchronously.
    std::string added;
    for (int i = 0; i < 200; ++i) {
        added = test::read_text_file(log).substr(before.size());
        if (added.find(marker) != std::string::npos) break;
        Sleep(50);
    }
    EXPECT_EQ(added, marker + "\n");
}

}  // namespace
}  // namespace orv
