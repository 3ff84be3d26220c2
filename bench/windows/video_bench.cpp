// Figures of the video program's road under Wine: from the start of
// orvindale-video.exe to the overlay visible, with a running daemon (which
// the program hands the recording to) and without one (the program opens
// its own overlay), beside the main program's one-shot client start to the
// daemon's overlay.
// Usage (inside a test environment): video_bench.exe [rounds]
// orvindale.exe and orvindale-video.exe are taken from beside this program;
// the video program runs from a folder of its own, so it starts no daemon.
// Prints one line per figure and, last, all figures as key=value pairs.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "file_io.h"
#include "win_util.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class F>
bool poll(F condition, int timeout_ms) {
    const auto start = Clock::now();
    while (ms_since(start) < timeout_ms) {
        if (condition()) return true;
        Sleep(1);
    }
    return false;
}

std::wstring environment_with(const std::wstring& appdata) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
        if (_wcsnicmp(entry, L"APPDATA=", 8) == 0) continue;
        block += entry;
        block.push_back(L'\0');
    }
    if (strings) FreeEnvironmentStringsW(strings);
    block += L"APPDATA=" + appdata;
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

HANDLE start(const std::wstring& exe, const std::wstring& args, const std::wstring& appdata) {
    std::wstring command = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    std::wstring environment = environment_with(appdata);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

HWND visible_overlay() {
    HWND overlay = FindWindowW(L"OrvindaleOverlayClass", nullptr);
    return overlay && IsWindowVisible(overlay) ? overlay : nullptr;
}

bool send_byte(uint8_t byte) {
    HANDLE pipe = CreateFileW(L"\\\\.\\pipe\\orvindale_ipc", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(pipe, &byte, 1, &written, nullptr);
    CloseHandle(pipe);
    return ok && written == 1;
}

// Starts the program and gives the time until an overlay is visible, then
// closes it with Escape and waits until the program and the overlay are gone
// (and a daemon listens again); negative on failure.
double start_to_overlay(const std::wstring& exe, const std::wstring& appdata, bool daemon_running) {
    poll([] { return visible_overlay() == nullptr; }, 5000);
    const auto started = Clock::now();
    HANDLE process = start(exe, L"", appdata);
    if (!process) return -1;
    const bool shown = poll([] { return visible_overlay() != nullptr; }, 20000);
    const double ms = shown ? ms_since(started) : -1;
    if (HWND overlay = visible_overlay()) PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0);
    poll([] { return FindWindowW(L"OrvindaleOverlayClass", nullptr) == nullptr; }, 5000);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    if (daemon_running) poll([] { return send_byte(0); }, 5000);
    return ms;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
    const auto self = orv::executable_path();
    if (!self) return 1;
    const std::wstring main_exe = orv::sibling_path(*self, L"orvindale.exe");
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring root = std::wstring(temp) + L"orvindale-video-bench-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring data = root + L"\\Orvindale";
    const std::wstring alone = root + L"\\video";
    orv::create_directories(data);
    orv::create_directories(alone);
    const std::wstring video_exe = alone + L"\\orvindale-video.exe";
    if (!CopyFileW(orv::sibling_path(*self, L"orvindale-video.exe").c_str(), video_exe.c_str(), FALSE)) {
        std::fprintf(stderr, "orvindale-video.exe is not beside the benchmark\n");
        return 1;
    }
    // A configured key on a closed port: nothing is ever uploaded here.
    (void)orv::write_file_atomically(data + L"\\config.toml",
                                     "api_endpoint = \"http://127.0.0.1:9\"\napi_key = \"bench-key\"\n");

    std::vector<double> without_daemon;
    for (int i = 0; i < rounds; ++i) {
        const double ms = start_to_overlay(video_exe, root, false);
        if (ms >= 0) without_daemon.push_back(ms);
    }

    HANDLE daemon = start(main_exe, L"--daemon", root);
    if (!daemon || !poll([] { return FindWindowW(L"OrvindaleDaemonClass", nullptr) != nullptr; }, 20000) ||
        !poll([] { return send_byte(0); }, 10000)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }
    std::vector<double> with_daemon, client_with_daemon;
    for (int i = 0; i < rounds; ++i) {
        const double video = start_to_overlay(video_exe, root, true);
        if (video >= 0) with_daemon.push_back(video);
        const double client = start_to_overlay(main_exe, root, true);
        if (client >= 0) client_with_daemon.push_back(client);
    }
    TerminateProcess(daemon, 0);
    WaitForSingleObject(daemon, 5000);
    CloseHandle(daemon);
    orv::remove_directory_tree(root);

    const double with_ms = median(with_daemon), without_ms = median(without_daemon);
    const double client_ms = median(client_with_daemon);
    std::printf("video program start to overlay visible, daemon running: %.1f ms (median of %zu)\n", with_ms,
                with_daemon.size());
    std::printf("video program start to overlay visible, no daemon: %.1f ms (median of %zu)\n", without_ms,
                without_daemon.size());
    std::printf("main program client start to overlay visible, daemon running: %.1f ms (median of %zu)\n",
                client_ms, client_with_daemon.size());
    std::printf("video_with_daemon_ms=%.1f video_without_daemon_ms=%.1f client_with_daemon_ms=%.1f\n", with_ms,
                without_ms, client_ms);
    return 0;
}
