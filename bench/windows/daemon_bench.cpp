// Figures of the tray daemon as a user feels them, under Wine:
//   request -> overlay visible, for a pipe command and for a one-shot client
//   start; drag end -> link on the clipboard for a 1920x1080 region, with
//   palette and with lossless compression; and the idle daemon's private
//   memory.
// Usage (inside a test environment, with the development upload service):
//   daemon_bench.exe <endpoint> <key> [rounds]
// orvindale.exe is taken from beside this program. Prints one line per
// figure and, last, all figures as key=value pairs.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/system_text.h"
#include "bench_timing.h"
#include "support/daemon_e2e.h"
#include "support/program.h"

namespace {

using namespace orv::bench;
using orv::test::ProgramUnderTest;

bool send_byte(uint8_t byte) {
    return orv::test::send_pipe_bytes(std::string(1, static_cast<char>(byte)));
}

// The single pipe instance is briefly not listening between two clients:
// retries, and gives the time of the attempt that got through.
std::optional<Clock::time_point> send_when_listening(uint8_t byte) {
    const auto start = Clock::now();
    while (ms_since(start) < 10000) {
        const auto attempt = Clock::now();
        if (send_byte(byte)) return attempt;
        Sleep(1);
    }
    return std::nullopt;
}

double private_mib(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    // Wine leaves PrivateUsage at zero; PagefileUsage is the same figure
    // (committed private memory) on Windows and is filled in by Wine.
    return std::max(memory.PrivateUsage, memory.PagefileUsage) / (1024.0 * 1024.0);
}

// Opens the overlay through the pipe, drags the whole 1920x1080 screen and
// gives the time from the release of the button to the link on the
// clipboard; negative on failure.
double drag_to_link(const std::string& endpoint) {
    orv::test::clear_clipboard();
    if (!poll([] { return send_byte(1); }, 10000)) return -1;
    if (!poll([] { return visible_overlay() != nullptr; }, 10000)) return -1;
    Sleep(300);
    orv::test::drag(0, 0, 1919, 1079);
    const auto released = Clock::now();
    const bool linked = !orv::test::wait_for_clipboard_text(endpoint, std::chrono::seconds(60)).empty();
    return linked ? ms_since(released) : -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: daemon_bench.exe <endpoint> <key> [rounds]\n");
        return 2;
    }
    const std::string endpoint = orv::narrow(argv[1]);
    const std::string key = orv::narrow(argv[2]);
    const int rounds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 3;
    // A copy of orvindale.exe from beside this program, with a data folder
    // of its own.
    ProgramUnderTest program(L"orvindale.exe");
    program.write_data_file(L"config.toml",
                            "api_endpoint = \"" + endpoint + "\"\napi_key = \"" + key + "\"\n");
    const auto write_settings = [&](const char* compression) {
        program.write_data_file(
            L"settings.json",
            std::string("{\n  \"general\": {\n    \"open_browser\": false,\n    \"image_compression\": \"") +
                compression + "\"\n  }\n}");
    };
    write_settings("palette");

    const size_t daemon_run = program.start({L"--daemon"});
    HANDLE daemon = program.process(daemon_run);
    if (!daemon || !poll([] { return FindWindowW(L"OrvindaleDaemonClass", nullptr) != nullptr; }, 20000) ||
        !poll([] { return send_byte(0); }, 10000)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }

    // Idle: a few seconds after start, nothing requested yet.
    Sleep(3000);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    K32GetProcessMemoryInfo(daemon, &memory, sizeof(memory));
    const double idle_private_mib = private_mib(daemon);
    const double idle_working_set_mib = memory.WorkingSetSize / (1024.0 * 1024.0);

    // The same figure for the bare hidden-window program beside this one.
    double baseline_private_mib = -1;
    {
        ProgramUnderTest baseline(L"idle_window_baseline.exe");
        if (baseline.process(baseline.start({}))) {
            Sleep(3000);
            baseline_private_mib = private_mib(baseline.process());
        }
    }  // ended here

    // Request -> overlay visible, then Escape closes it (no capture).
    std::vector<double> pipe_to_overlay, client_to_overlay;
    const auto close_overlay = [] {
        HWND overlay = visible_overlay();
        if (overlay) PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0);
        poll([] { return FindWindowW(L"OrvindaleOverlayClass", nullptr) == nullptr; }, 5000);
        poll([] { return send_byte(0); }, 5000);
    };
    for (int i = 0; i < rounds; ++i) {
        const auto sent = send_when_listening(1);
        if (sent && poll([] { return visible_overlay() != nullptr; }, 10000))
            pipe_to_overlay.push_back(ms_since(*sent));
        close_overlay();
    }
    for (int i = 0; i < rounds; ++i) {
        poll([] { return visible_overlay() == nullptr; }, 5000);
        const auto start_time = Clock::now();
        const size_t client = program.start({});
        if (program.process(client) && poll([] { return visible_overlay() != nullptr; }, 20000))
            client_to_overlay.push_back(ms_since(start_time));
        program.wait_exit(client, std::chrono::seconds(5));
        close_overlay();
    }

    std::vector<double> palette, lossless;
    for (const char* mode : {"palette", "lossless"}) {
        write_settings(mode);
        for (int i = 0; i < rounds; ++i) {
            const double ms = drag_to_link(endpoint);
            if (ms >= 0) (std::string(mode) == "palette" ? palette : lossless).push_back(ms);
        }
    }

    program.kill(daemon_run);

    const double pipe_ms = median(pipe_to_overlay), client_ms = median(client_to_overlay);
    const double palette_ms = median(palette), lossless_ms = median(lossless);
    std::printf("pipe request to overlay visible: %.1f ms (median of %zu)\n", pipe_ms,
                pipe_to_overlay.size());
    std::printf("client start to overlay visible: %.1f ms (median of %zu)\n", client_ms,
                client_to_overlay.size());
    std::printf("drag end to link on clipboard, 1920x1080, palette: %.1f ms (median of %zu)\n", palette_ms,
                palette.size());
    std::printf("drag end to link on clipboard, 1920x1080, lossless: %.1f ms (median of %zu)\n", lossless_ms,
                lossless.size());
    std::printf("idle daemon: private %.1f MiB, working set %.1f MiB\n", idle_private_mib,
                idle_working_set_mib);
    std::printf(
        "bare hidden-window program on the same system: private %.1f MiB (the daemon adds %.1f MiB)\n",
        baseline_private_mib, idle_private_mib - baseline_private_mib);
    std::printf(
        "pipe_to_overlay_ms=%.1f client_to_overlay_ms=%.1f palette_drag_to_link_ms=%.1f "
        "lossless_drag_to_link_ms=%.1f idle_private_mib=%.1f idle_working_set_mib=%.1f "
        "baseline_private_mib=%.1f\n",
        pipe_ms, client_ms, palette_ms, lossless_ms, idle_private_mib, idle_working_set_mib,
        baseline_private_mib);
    return 0;
}
