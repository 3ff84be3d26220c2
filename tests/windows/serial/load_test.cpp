// The daemon and the screenshot path under a run of requests: every request
// served, nothing lost, no handles or memory left behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <string>

#include "capture.h"
#include "support/daemon_e2e.h"
#include "support/daemon_fixture.h"
#include "support/upload_service.h"
#include "upload.h"

namespace orv::test {
namespace {

using DaemonLoad = DaemonFixture;

// Ignored bytes and reload commands, as fast as the pipe takes them: each
// one is delivered, and the daemon still takes a capture after them.
TEST_F(DaemonLoad, ThreeHundredRapidPipeRequestsAreAllServed) {
    start_daemon();
    int delivered = 0;
    for (int i = 0; i < 300; ++i) {
        if (send_when_listening(std::string(1, i % 3 == 0 ? '\x04' : '\x00'))) ++delivered;
    }
    EXPECT_EQ(delivered, 300);
    EXPECT_TRUE(wait_for_reload_handled());
    EXPECT_TRUE(send_when_listening(std::string(1, '\x01')));
    EXPECT_NE(wait_for_overlay(), nullptr);
}

struct Usage {
    DWORD handles = 0;
    size_t private_bytes = 0;
};

Usage usage_now() {
    Usage usage;
    GetProcessHandleCount(GetCurrentProcess(), &usage.handles);
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    usage.private_bytes = counters.PagefileUsage;
    return usage;
}

// A hundred screenshots of one region, each encoded, uploaded and fetched
// back whole; what the first ten settle into stays level for the rest.
TEST(ScreenshotLoad, HundredScreenshotsInARowStayClean) {
    auto service = upload_service();
    ASSERT_TRUE(service) << "the development upload service is not running";
    const ColourBlocksWindow blocks(400, 300, 400, 200);
    ASSERT_TRUE(blocks.ok());
    Usage settled;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        auto png = capture_png(450, 350, 300, 100, i % 2 ? "lossless" : "palette");
        ASSERT_TRUE(png) << png.error().to_string();
        auto url = upload_media(*png, UploadFormat::Png, Config{service->endpoint, service->key});
        ASSERT_TRUE(url) << url.error().to_string();
        auto stored = http_get(*url);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->status, 200u);
        ASSERT_EQ(stored->body.size(), png->size());
        if (i == 9) settled = usage_now();
    }
    const Usage last = usage_now();
    EXPECT_LE(last.handles, settled.handles + 10);
    EXPECT_LT(last.private_bytes, settled.private_bytes + (size_t{16} << 20));
}

}  // namespace
}  // namespace orv::test
