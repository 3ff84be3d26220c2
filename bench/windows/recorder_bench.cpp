// Recorder benchmark: records a fixed region of changing screen content for
// N seconds at 30 and 60 frames per second into 800x800 and 1920x1080 and
// prints the achieved frame rate beside its ceiling, the CPU the frame
// workers use, the peak working set, the time from the stop to the ffmpeg
// start and to the upload start (MP4 and GIF routes) and the GIF encoding
// time per frame. Each recording runs in a process of its own (the peak
// working set is per process).
//
// The ceiling: for a second before and a second after the recording, the
// recorder's own thread times capture_region alone on the same region;
// 1000 / that mean is the most frames a second the loop could take. The achieved rate is then
// also given as a share of the smaller of the asked rate and the ceiling.
//
// tools/bench-wine.sh runs every recording twice, one after the other: with
// the C library's default allocator settings, and with an allocator setting
// that keeps Wine from handing large blocks back to the kernel (and faulting
// them in again) on every frame, so the program's own costs can be told
// from Wine's. The setting is read when a Wine process starts, so the script
// starts each recording's process itself:
//   recorder_bench.exe --one RESOLUTION FPS SECONDS mp4|gif default|tuned
//   recorder_bench.exe --table FILE    the table of the lines of those runs
// Runs under the test environment (tools/test-env.sh): needs the ffmpeg.exe
// stand-in of the tests beside it, and puts their where.exe stand-in in
// place of the prefix's own for the run. The upload goes to a
// closed port, so it fails at once: the figures end where it would start.
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "base/system_text.h"
#include "bench_timing.h"
#include "capture.h"
#include "settings.h"
#include "support/system_stand_in.h"
#include "video_recorder/ffmpeg_command.h"
#include "video_recorder/recorder.h"
#include "video_recorder/recorder_state.h"
#include "video_recorder/recording_options.h"

namespace orv {
namespace {

using bench::Clock;
using bench::ms_since;

double seconds_of(const FILETIME& t) {
    return double((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
}

// CPU seconds (user and kernel) of the whole process or of one thread.
double process_cpu() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return seconds_of(kernel) + seconds_of(user);
}
double thread_cpu(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
    return seconds_of(kernel) + seconds_of(user);
}
// A real handle of the calling thread, for another thread to read its times.
HANDLE own_thread_handle() {
    HANDLE handle = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return handle;
}

// The mean time of one capture_region of the region, over about a second
// (the first call, which warms up, not counted).
double mean_capture_ms(const RECT& region) {
    const int32_t w = region.right - region.left, h = region.bottom - region.top;
    (void)capture_region(region.left, region.top, w, h);
    const Clock::time_point start = Clock::now();
    int calls = 0;
    while (calls < 10 || ms_since(start) < 1000) {
        (void)capture_region(region.left, region.top, w, h);
        ++calls;
    }
    return ms_since(start) / calls;
}

// The path ends in a backslash, so callers append a name directly. The returned length leaves out
// the terminator, and a failed call gives an empty string.
std::wstring temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, n);
}

// Counts directory entries that match a wildcard pattern. No match and a missing folder both give
// 0.
size_t count_files(const std::wstring& pattern) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    size_t n = 0;
    // FindFirstFileW has already delivered the first match, so the count comes before the next
    // search: three matches give three rounds.
    do ++n;
    while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}

// Ordinary, changing screen content: text lines scrolling, a few moving
// coloured boxes and a gradient bar, repainted about 60 times a second.
LRESULT CALLBACK content_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // The whole picture is computed from this counter, so each timer tick changes it. Only the
    // thread that owns the window uses it.
    static unsigned tick = 0;
    if (message == WM_TIMER) {
        ++tick;
        // No erase is asked for, because WM_PAINT fills the whole client area itself.
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        HBRUSH white = CreateSolidBrush(RGB(250, 250, 248));
        FillRect(dc, &client, white);
        DeleteObject(white);
        SetBkMode(dc, TRANSPARENT);
        for (int line = 0; line * 18 < client.bottom; ++line) {
            wchar_t text[160];
            // The return value is the length without the terminator, as TextOutW needs it.
            int n =
                swprintf(text, 160, L"%05u  The quick brown fox jumps over the lazy dog; frame %u, line %d.",
                         tick + line, tick, line);
            SetTextColor(dc, RGB((line * 37) % 160, (line * 11) % 120, 60));
            TextOutW(dc, 10 + (line % 3) * 40, line * 18 - static_cast<int>(tick % 18), text, n);
        }
        for (int box = 0; box < 6; ++box) {
            int size = 60 + box * 15;
            // The remainder keeps the box inside the window, and the lower limit of 1 prevents a
            // division by zero in a window smaller than the box. With box 2 (size 90), tick 10 and
            // width 800, x is (50 + 340) % 710 = 390.
            int x = static_cast<int>((tick * (3 + box) + box * 170) % std::max<LONG>(client.right - size, 1));
            int y = static_cast<int>((tick * (2 + box) + box * 90) % std::max<LONG>(client.bottom - size, 1));
            RECT r{x, y, x + size, y + size};
            HBRUSH brush = CreateSolidBrush(RGB(40 * box, 200 - 30 * box, (tick * 5) % 256));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        for (int x = 0; x < client.right; x += 4) {
            RECT r{x, client.bottom - 40, x + 4, client.bottom};
            // A width of 1920 makes 480 brushes per repaint, so each must be deleted at once or
            // the process would soon run out of GDI handles.
            HBRUSH brush = CreateSolidBrush(RGB((x + tick) % 256, (x / 2) % 256, 255 - (x % 256)));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &ps);
        return 0;
    }
    // A nonzero answer tells Windows that the background is dealt with, so no erasing shows
    // between two frames.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, wparam, lparam);
}

void content_thread(RECT rect, std::atomic<bool>& stop, std::atomic<bool>& ready, HANDLE& self) noexcept {
    self = own_thread_handle();
    WNDCLASSW wc{};
    wc.lpfnWndProc = content_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvBenchContent";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"content", WS_POPUP | WS_VISIBLE,
                                  rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    SetTimer(window, 1, 16, nullptr);
    ready = true;
    MSG msg;
    while (!stop.load()) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    DestroyWindow(window);
}

// One recording in this process; prints one line of key=value figures.
int run_one(const std::string& resolution, uint32_t fps, double seconds, bool gif, bool tuned) {
    wchar_t app_data[MAX_PATH];
    std::wstring data = temp_folder() + L"orv_bench_" + std::to_wstring(GetCurrentProcessId());
    create_directories(data);
    SetEnvironmentVariableW(L"APPDATA", data.c_str());
    wcscpy(app_data, data.c_str());
    AppSettings settings;
    settings.general.open_browser = false;
    settings.general.copy_to_clipboard = false;
    settings.video.max_resolution = resolution;
    settings.video.max_fps = fps;
    settings.video.record_system_audio = false;
    settings.video.record_mic_audio = false;
    if (!save_settings(settings)) return 2;
    test::SystemProgramStandIn where(L"where.exe", L"where.exe");
    if (!where.placed()) return 2;
    if (gif) {
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", nullptr);
    } else {
        std::wstring ffmpeg = sibling_path(*executable_path(), L"ffmpeg.exe");
        SetEnvironmentVariableW(L"ORV_TEST_WHERE_OUTPUT", ffmpeg.c_str());
    }
    FrameSize max = max_frame_size(resolution);
    // The region is the maximum size itself, at the top left of the screen,
    // but below the bar (which stands above the selection when there is room).
    int32_t top = max.height >= 1080 ? 0 : 60;
    RECT region{0, top, static_cast<LONG>(max.width), static_cast<LONG>(top + max.height)};
    std::atomic<bool> content_stop{false}, ready{false};
    HANDLE content_handle = nullptr, watcher_handle = nullptr, recorder_handle = nullptr;
    std::thread content(content_thread, region, std::ref(content_stop), std::ref(ready),
                        std::ref(content_handle));
    while (!ready) Sleep(5);
    Sleep(300);

    const std::wstring folder = temp_folder() + recording_folder_name(GetCurrentProcessId());
    std::atomic<bool> done{false};
    Clock::time_point stop_at{};
    double to_ffmpeg = -1, to_upload = -1;
    size_t frames = 0;
    std::atomic<bool> stopped{false};
    std::thread watcher([&]() noexcept {
        watcher_handle = own_thread_handle();
        const std::wstring script_pattern = temp_folder() + L"orv_ffmpeg_*.sh";
        bool seen_folder = false;
        for (unsigned turn = 0; !done.load(); ++turn) {
            bool exists = path_exists(folder);
            seen_folder = seen_folder || exists;
            if (stopped.load()) {
                if (to_ffmpeg < 0 && !gif && count_files(script_pattern) > 0) {
                    to_ffmpeg = ms_since(stop_at);
                    frames = std::max(frames, count_files(folder + L"\\frame_*.png"));
                }
                // A short ffmpeg run can end between two looks: the frame
                // files, all written before it starts, are counted as well.
                if (exists && turn % 10 == 0) {
                    frames = std::max(frames, count_files(folder + L"\\frame_*.png"));
                }
                if (to_upload < 0 && seen_folder && !exists) {
                    to_upload = ms_since(stop_at);
                }
            }
            Sleep(2);
        }
    });

    std::optional<Status> result;
    double capture_ms = 0;
    std::atomic<bool> recording{false};
    std::thread recorder([&] {
        recorder_handle = own_thread_handle();
        const double before = mean_capture_ms(region);
        recording = true;
        result = record_video(region.left, region.top, region.right - region.left, region.bottom - region.top,
                              Config{"http://127.0.0.1:9", "bench"});
        capture_ms = (before + mean_capture_ms(region)) / 2;
    });
    while (!recording.load()) Sleep(1);
    // The CPU of everything but the frame workers: this thread, the content,
    // the watcher and the recorder's own thread (the frame loop).
    const auto others_cpu = [&] {
        return thread_cpu(GetCurrentThread()) + thread_cpu(content_handle) + thread_cpu(watcher_handle);
    };
    const double cpu_at_start = process_cpu(), others_at_start = others_cpu(),
                 loop_at_start = thread_cpu(recorder_handle);
    Clock::time_point started = Clock::now();
    Sleep(static_cast<DWORD>(seconds * 1000));
    double recorded_ms = ms_since(started) - 50;  // the recorder's start delay
    const double loop_cpu = thread_cpu(recorder_handle) - loop_at_start;
    // The peak so far: the recording alone, before the MP4 or GIF is made.
    PROCESS_MEMORY_COUNTERS at_stop{};
    at_stop.cb = sizeof at_stop;
    GetProcessMemoryInfo(GetCurrentProcess(), &at_stop, sizeof at_stop);
    const double workers_cpu = process_cpu() - cpu_at_start - (others_cpu() - others_at_start) - loop_cpu;
    if (gif) {
        // The frames the loop caught: the files are there until the GIF is made.
        stop_at = Clock::now();
        stopped = true;
        request_stop_recording();
        Sleep(250);
        frames = std::max(frames, count_files(folder + L"\\frame_*.png"));
    } else {
        stop_at = Clock::now();
        stopped = true;
        request_stop_recording();
    }
    recorder.join();
    done = true;
    watcher.join();
    content_stop = true;
    content.join();

    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    const double achieved = frames / (recorded_ms / 1000.0);
    const double ceiling = capture_ms > 0 ? 1000.0 / capture_ms : 0;
    const double target = std::min<double>(fps, ceiling);
    printf(
        "route=%s res=%s fps=%u malloc=%s seconds=%.1f frames=%zu capture_ms=%.1f ceiling_fps=%.1f "
        "achieved_fps=%.1f of_ceiling_pct=%.0f of_asked_pct=%.0f workers_cpu_cores=%.2f loop_cpu_cores=%.2f "
        "peak_ws_mb=%.0f recording_peak_ws_mb=%.0f stop_to_ffmpeg_ms=%.0f stop_to_upload_ms=%.0f "
        "gif_ms_per_frame=%.1f "
        "upload_error=\"%s\"\n",
        gif ? "gif" : "mp4", resolution.c_str(), fps, tuned ? "tuned" : "default", seconds, frames,
        capture_ms, ceiling, achieved, target > 0 ? 100.0 * achieved / target : 0.0, 100.0 * achieved / fps,
        workers_cpu / (recorded_ms / 1000.0), loop_cpu / (recorded_ms / 1000.0),
        counters.PeakWorkingSetSize / 1048576.0, at_stop.PeakWorkingSetSize / 1048576.0, to_ffmpeg, to_upload,
        gif && frames ? (to_upload - 250) / frames : -1.0,
        result && !*result ? result->error().to_string().substr(0, 60).c_str() : "");
    fflush(stdout);
    remove_directory_tree(data);
    return 0;
}

std::string field(const std::string& line, const std::string& key) {
    size_t at = line.rfind(key + "=", 0) == 0 ? 0 : line.find(" " + key + "=");
    if (at == std::string::npos) return "?";
    if (at > 0) ++at;
    size_t start = at + key.size() + 1, end = line.find(' ', start);
    return line.substr(start, end - start);
}

// The figures of the --one lines in FILE as a table (each recording, the
// same with the tuned allocator on the line below it), then one line of
// key=value totals.
int print_table(const std::wstring& path) {
    auto bytes = read_file(path);
    if (!bytes) {
        fprintf(stderr, "cannot read %s\n", narrow(path).c_str());
        return 2;
    }
    std::vector<std::string> lines;
    std::string text(bytes->begin(), bytes->end());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("route=", 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    printf("\n%-5s %-9s %4s %-7s %8s %8s %8s %8s %7s %8s %8s %6s %6s %7s\n", "route", "size", "fps", "malloc",
           "capture", "ceiling", "achieved", "%target", "%asked", "workers", "loop", "peak", "rec.", "gif");
    printf("%-5s %-9s %4s %-7s %8s %8s %8s %8s %7s %8s %8s %6s %6s %7s\n", "", "", "", "", "ms", "fps", "fps",
           "", "", "cores", "cores", "MB", "MB", "ms/fr");
    std::string summary;
    for (const std::string& line : lines) {
        const std::string route = field(line, "route"), res = field(line, "res"), fps = field(line, "fps");
        printf("%-5s %-9s %4s %-7s %8s %8s %8s %8s %7s %8s %8s %6s %6s %7s\n", route.c_str(), res.c_str(),
               fps.c_str(), field(line, "malloc").c_str(), field(line, "capture_ms").c_str(),
               field(line, "ceiling_fps").c_str(), field(line, "achieved_fps").c_str(),
               field(line, "of_ceiling_pct").c_str(), field(line, "of_asked_pct").c_str(),
               field(line, "workers_cpu_cores").c_str(), field(line, "loop_cpu_cores").c_str(),
               field(line, "peak_ws_mb").c_str(), field(line, "recording_peak_ws_mb").c_str(),
               route == "gif" ? field(line, "gif_ms_per_frame").c_str() : "");
        const std::string tag = route + "_" + (res == "800x800" ? "800" : "1080") + "p" + fps +
                                (field(line, "malloc") == "tuned" ? "_tuned" : "");
        summary += tag + "_fps=" + field(line, "achieved_fps") + " " + tag +
                   "_ceiling_fps=" + field(line, "ceiling_fps") + " " + tag +
                   "_of_ceiling_pct=" + field(line, "of_ceiling_pct") + " " + tag +
                   "_workers_cores=" + field(line, "workers_cpu_cores") + " " + tag +
                   "_peak_mb=" + field(line, "peak_ws_mb") + " " + tag +
                   "_recording_peak_mb=" + field(line, "recording_peak_ws_mb") + " " + tag +
                   "_stop_to_upload_ms=" + field(line, "stop_to_upload_ms") + " ";
        summary += route == "mp4" ? tag + "_stop_to_ffmpeg_ms=" + field(line, "stop_to_ffmpeg_ms") + " "
                                  : tag + "_gif_ms_per_frame=" + field(line, "gif_ms_per_frame") + " ";
    }
    if (!summary.empty()) summary.pop_back();
    printf("%s\n", summary.c_str());
    return 0;
}

}  // namespace
}  // namespace orv

int wmain(int argc, wchar_t** argv) {
    using namespace orv;
    if (argc >= 7 && std::wstring(argv[1]) == L"--one") {
        return run_one(narrow(argv[2]), static_cast<uint32_t>(_wtoi(argv[3])), _wtof(argv[4]),
                       std::wstring(argv[5]) == L"gif", std::wstring(argv[6]) == L"tuned");
    }
    if (argc >= 3 && std::wstring(argv[1]) == L"--table") {
        return print_table(argv[2]);
    }
    fprintf(stderr,
            "usage: recorder_bench.exe --one RESOLUTION FPS SECONDS mp4|gif default|tuned\n"
            "       recorder_bench.exe --table FILE   (the lines of --one runs)\n"
            "Run through tools/bench-wine.sh recorder, which sets the allocator for the tuned runs.\n");
    return 2;
}
