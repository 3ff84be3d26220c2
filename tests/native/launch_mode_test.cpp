/*
 * Checks that is_daemon_launch accepts only `--daemon` and `-d`, matched whole and with case
 * respected, wherever they stand among the arguments.
 */
#include "main/launch_mode.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(LaunchMode, OnlyTheExactDaemonWordsInAnyPositionStartTheDaemon) {
    struct Case {
        std::vector<std::wstring> args;
        bool daemon;
    };
    const Case cases[] = {
        {{}, false},
        {{L"--daemon"}, true},
        {{L"-d"}, true},
        {{L"x", L"-d"}, true},
        {{L"--daemon", L"-d"}, true},
        {{L"--DAEMON"}, false},
        {{L"-D"}, false},
        {{L"--daemon=1"}, false},
        {{L"/daemon"}, false},
        {{L"/d"}, false},
        {{L"--daemon "}, false},
        {{L"-daemon"}, false},
        {{L"--d"}, false},
        {{L""}, false},
    };
    for (const auto& c : cases) {
        // The brackets make an empty argument or a trailing blank visible in a failure message.
        // Narrowing character by character works because the arguments are plain ASCII.
        std::wstring joined;
        for (const auto& a : c.args) joined += L"[" + a + L"]";
        EXPECT_EQ(is_daemon_launch(c.args), c.daemon) << std::string(joined.begin(), joined.end());
    }
}

}  // namespace
}  // namespace orv
