// Figures of the video program's road under Wine: from the start of
// orvindale-video.exe to the overlay visible, with a running daemon (which
// the program hands the recording to) and without one (the program opens
// its own overlay), beside the main program's one-shot client start to the
// daemon's overlay.
// Usage (inside a test environment): video_bench.exe [rounds]
// The programs are taken from beside this program; each runs from a folder
// of its own, so the video program starts no daemon. Prints one line per
// figure and, last, all figures as key=value pairs.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "support/program.h"

namespace {

using namespace orv::bench;
using orv::test::ProgramUnderTest;

bool daemon_listens() {
    return orv::test::send_pipe_bytes(std::string(1, '\0'));
}

// Starts one more process of the program and gives the time until an
// overlay is visible; then closes it with Escape and waits until the
// process and the overlay are gone and, with a daemon, until it listens
// again. Negative on failure.
double start_to_overlay(ProgramUnderTest& program, bool daemon_running) {
    poll([] { return visible_overlay() == nullptr; }, 5000);
    const auto started = Clock::now();
    const size_t run = program.start({});
    const bool shown = poll([] { return visible_overlay() != nullptr; }, 20000);
    const double ms = shown ? ms_since(started) : -1;
    if (HWND overlay = visible_overlay()) PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0);
    poll([] { return FindWindowW(L"OrvindaleOverlayClass", nullptr) == nullptr; }, 5000);
    program.wait_exit(run, std::chrono::seconds(10));
    if (daemon_running) poll(daemon_listens, 5000);
    return ms;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
    // A configured key on a closed port: nothing is ever uploaded here.
    const std::string config = "api_endpoint = \"http://127.0.0.1:9\"\napi_key = \"bench-key\"\n";
    ProgramUnderTest video(L"orvindale-video.exe");
    video.write_data_file(L"config.toml", config);

    std::vector<double> without_daemon;
    for (int i = 0; i < rounds; ++i) {
        const double ms = start_to_overlay(video, false);
        if (ms >= 0) without_daemon.push_back(ms);
    }

    ProgramUnderTest daemon(L"orvindale.exe");
    daemon.write_data_file(L"config.toml", config);
    daemon.start({L"--daemon"});
    if (!poll([] { return FindWindowW(L"OrvindaleDaemonClass", nullptr) != nullptr; }, 20000) ||
        !poll(daemon_listens, 10000)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }
    ProgramUnderTest client(L"orvindale.exe");
    std::vector<double> with_daemon, client_with_daemon;
    for (int i = 0; i < rounds; ++i) {
        const double ms = start_to_overlay(video, true);
        if (ms >= 0) with_daemon.push_back(ms);
        const double client_ms = start_to_overlay(client, true);
        if (client_ms >= 0) client_with_daemon.push_back(client_ms);
    }

    const double with_ms = median(with_daemon), without_ms = median(without_daemon);
    const double client_ms = median(client_with_daemon);
    std::printf("video program start to overlay visible, daemon running: %.1f ms (median of %zu)\n", with_ms,
                with_daemon.size());
    std::printf("video program start to overlay visible, no daemon: %.1f ms (median of %zu)\n", without_ms,
                without_daemon.size());
    std::printf("main program client start to overlay visible, daemon running: %.1f ms (median of %zu)\n",
                client_ms, client_with_daemon.size());
    std::printf("video_with_daemon_ms=%.1f video_without_daemon_ms=%.1f client_with_daemon_ms=%.1f\n",
                with_ms, without_ms, client_ms);
    return 0;
}
