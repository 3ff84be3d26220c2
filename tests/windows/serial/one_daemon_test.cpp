// However busy the daemon's pipe is, the programs that hand it requests never
// start a second daemon beside it.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/system_text.h"
#include "support/daemon_fixture.h"
#include "support/input.h"
#include "support/program.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

using OneDaemon = DaemonFixture;

int running_processes(const wchar_t* exe_name) {
    UniqueHandleNull snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, exe_name) == 0) ++count;
    }
    return count;
}

// Wine's tray shows each icon as a window of this class.
int tray_icons() {
    int count = 0;
    EnumWindows(
        [](HWND top, LPARAM counter) -> BOOL {
            EnumChildWindows(
                top,
                [](HWND child, LPARAM inner) -> BOOL {
                    wchar_t name[64] = {};
                    GetClassNameW(child, name, 64);
                    if (wcscmp(name, L"__winex11_tray_icon") == 0) ++*reinterpret_cast<int*>(inner);
                    return TRUE;
                },
                counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

struct BusyCase {
    const char* name;
    const wchar_t* exe;
    // The video program goes on with a recording of its own (its overlay, or
    // the daemon's when the request got through after all); the one-shot
    // client ends.
    bool shows_overlay;
};

// A client that connects and never writes holds the daemon's one instance
// (again each time the daemon drops it); a program started meanwhile finds
// the pipe busy, which is a running daemon, not an absent one.
TEST_F(OneDaemon, BusyPipeStartsNoSecondDaemon) {
    const BusyCase cases[] = {
        {"one-shot client", L"orvindale.exe", false},
        {"video program", L"orvindale-video.exe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_daemon();
        ASSERT_TRUE(wait_until([] { return tray_icons() > 0; }, 10s));
        const int icons = tray_icons();
        ProgramUnderTest silent(L"silent_pipe_client.exe");
        silent.start({});
        ASSERT_TRUE(
            wait_until([&] { return silent.standard_error().find("connected") != std::string::npos; }, 30s))
            << silent.standard_error();

        ProgramUnderTest client(c.exe);
        client.write_data_file(L"config.toml",
                               "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"test-key\"\n");
        // The daemon the video program would start lies beside it.
        if (c.exe != std::wstring(L"orvindale.exe")) client.copy_beside(L"orvindale.exe", L"orvindale.exe");
        client.start({});
        if (c.shows_overlay) {
            ASSERT_NE(wait_for_overlay(), nullptr);
            key_press(VK_ESCAPE);
        }
        EXPECT_EQ(client.wait_exit(0, 30s), 0u);
        // Only the fixture's daemon: the client's own process has ended, and
        // any daemon it started would exist by now.
        EXPECT_EQ(running_processes(L"orvindale.exe"), 1);
        EXPECT_EQ(tray_icons(), icons);
        EXPECT_EQ(FindWindowW(L"#32770", nullptr), nullptr) << "a message was shown";
        stop_daemon();
        end_stray_daemons();
    }
}

}  // namespace
}  // namespace orv::test
