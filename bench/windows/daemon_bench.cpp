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
#include <optional>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "file_io.h"
#include "pipe.h"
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

std::wstring temp_root() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    return std::wstring(base) + L"orvindale-daemon-bench-" + std::to_wstring(GetCurrentProcessId());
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
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

HWND visible_overlay() {
    HWND overlay = FindWindowW(L"OrvindaleOverlayClass", nullptr);
    return overlay && IsWindowVisible(overlay) ? overlay : nullptr;
}

// The single pipe instance is briefly not listening between two clients:
// retries, and gives the time of the attempt that got through.
std::optional<Clock::time_point> send_when_listening(uint8_t byte);

bool send_byte(uint8_t byte) {
    HANDLE pipe = CreateFileW(orv::PIPE_NAME, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(pipe, &byte, 1, &written, nullptr);
    CloseHandle(pipe);
    return ok && written == 1;
}

std::optional<Clock::time_point> send_when_listening(uint8_t byte) {
    const auto start = Clock::now();
    while (ms_since(start) < 10000) {
        const auto attempt = Clock::now();
        if (send_byte(byte)) return attempt;
        Sleep(1);
    }
    return std::nullopt;
}

void mouse(int x, int y, DWORD extra) {
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((x - vx) * 65535LL / std::max(1, vw - 1));
    input.mi.dy = static_cast<LONG>((y - vy) * 65535LL / std::max(1, vh - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | extra;
    SendInput(1, &input, sizeof(input));
}

std::string clipboard_text() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = orv::narrow(chars);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void clear_clipboard() {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    CloseClipboard();
}

// Opens the overlay through the pipe, drags the whole 1920x1080 screen and
// gives the time from the release of the button to the link on the
// clipboard; negative on failure.
double drag_to_link(const std::string& endpoint) {
    clear_clipboard();
    if (!poll([] { return send_byte(1); }, 10000)) return -1;
    if (!poll([] { return visible_overlay() != nullptr; }, 10000)) return -1;
    Sleep(300);
    mouse(0, 0, 0);
    Sleep(30);
    mouse(0, 0, MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= 10; ++i) {
        Sleep(15);
        mouse(1919 * i / 10, 1079 * i / 10, 0);
    }
    Sleep(30);
    mouse(1919, 1079, MOUSEEVENTF_LEFTUP);
    const auto released = Clock::now();
    // The clipboard is opened only when its sequence number moved, so this
    // wait never holds it while the daemon writes the link.
    DWORD seen = 0;
    const bool linked = poll(
        [&] {
            const DWORD now = GetClipboardSequenceNumber();
            if (now == seen) return false;
            seen = now;
            return clipboard_text().rfind(endpoint, 0) == 0;
        },
        60000);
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
    const auto self = orv::executable_path();
    if (!self) return 1;
    const std::wstring exe = orv::sibling_path(*self, L"orvindale.exe");
    const std::wstring root = temp_root();
    const std::wstring data = root + L"\\Orvindale";
    orv::create_directories(data);
    (void)orv::write_file_atomically(data + L"\\config.toml", "api_endpoint = \"" + endpoint +
                                                                  "\"\napi_key = \"" + key + "\"\n");
    const auto write_settings = [&](const char* compression) {
        (void)orv::write_file_atomically(
            data + L"\\settings.json",
            std::string("{\n  \"general\": {\n    \"open_browser\": false,\n    \"image_compression\": \"") +
                compression + "\"\n  }\n}");
    };
    write_settings("palette");

    HANDLE daemon = start(exe, L"--daemon", root);
    if (!daemon || !poll([] { return FindWindowW(L"OrvindaleDaemonClass", nullptr) != nullptr; }, 20000) ||
        !poll([] { return send_byte(0); }, 10000)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }

    // Idle: a few seconds after start, nothing requested yet.
    Sleep(3000);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    K32GetProcessMemoryInfo(daemon, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    // Wine leaves PrivateUsage at zero; PagefileUsage is the same figure
    // (committed private memory) on Windows and is filled in by Wine.
    const double idle_private_mib =
        std::max(memory.PrivateUsage, memory.PagefileUsage) / (1024.0 * 1024.0);
    const double idle_working_set_mib = memory.WorkingSetSize / (1024.0 * 1024.0);

    // The same figure for the bare hidden-window program beside this one.
    double baseline_private_mib = -1;
    const std::wstring baseline_exe = orv::sibling_path(*orv::executable_path(), L"idle_window_baseline.exe");
    if (HANDLE baseline = start(baseline_exe, L"", root)) {
        Sleep(3000);
        PROCESS_MEMORY_COUNTERS_EX base{};
        base.cb = sizeof(base);
        K32GetProcessMemoryInfo(baseline, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&base), sizeof(base));
        baseline_private_mib = std::max(base.PrivateUsage, base.PagefileUsage) / (1024.0 * 1024.0);
        TerminateProcess(baseline, 0);
        WaitForSingleObject(baseline, 5000);
        CloseHandle(baseline);
    }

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
        HANDLE client = start(exe, L"", root);
        if (client && poll([] { return visible_overlay() != nullptr; }, 20000))
            client_to_overlay.push_back(ms_since(start_time));
        if (client) {
            WaitForSingleObject(client, 5000);
            CloseHandle(client);
        }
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

    TerminateProcess(daemon, 0);
    WaitForSingleObject(daemon, 5000);
    CloseHandle(daemon);
    orv::remove_directory_tree(root);

    const double pipe_ms = median(pipe_to_overlay), client_ms = median(client_to_overlay);
    const double palette_ms = median(palette), lossless_ms = median(lossless);
    std::printf("pipe request to overlay visible: %.1f ms (median of %zu)\n", pipe_ms, pipe_to_overlay.size());
    std::printf("client start to overlay visible: %.1f ms (median of %zu)\n", client_ms,
                client_to_overlay.size());
    std::printf("drag end to link on clipboard, 1920x1080, palette: %.1f ms (median of %zu)\n", palette_ms,
                palette.size());
    std::printf("drag end to link on clipboard, 1920x1080, lossless: %.1f ms (median of %zu)\n",
                lossless_ms, lossless.size());
    std::printf("idle daemon: private %.1f MiB, working set %.1f MiB\n", idle_private_mib,
                idle_working_set_mib);
    std::printf("bare hidden-window program on the same system: private %.1f MiB (the daemon adds %.1f MiB)\n",
                baseline_private_mib, idle_private_mib - baseline_private_mib);
    std::printf(
        "pipe_to_overlay_ms=%.1f client_to_overlay_ms=%.1f palette_drag_to_link_ms=%.1f "
        "lossless_drag_to_link_ms=%.1f idle_private_mib=%.1f idle_working_set_mib=%.1f "
        "baseline_private_mib=%.1f\n",
        pipe_ms, client_ms, palette_ms, lossless_ms, idle_private_mib, idle_working_set_mib,
        baseline_private_mib);
    return 0;
}
