// Recorder benchmark: records a fixed region of changing screen content for
// N seconds at 30 and 60 frames per second into 800x800 and 1920x1080 and
// prints the achieved frame rate, the peak working set, the time from the
// stop to the ffmpeg start and to the upload start (MP4 and GIF routes) and
// the GIF encoding time per frame. Each recording runs in a process of its
// own (the peak working set is per process).
//   recorder_bench.exe [seconds]       (default 10)
// Runs under the test environment (tools/test-env.sh): needs the ffmpeg.exe
// and where.exe stand-ins of the tests beside it. The upload goes to a
// closed port, so it fails at once: the figures end where it would start.
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "file_io.h"
#include "settings.h"
#include "video_recorder/ffmpeg_command.h"
#include "video_recorder/recorder.h"
#include "video_recorder/recorder_globals.h"
#include "video_recorder/recording_options.h"
#include "win_util.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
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

// Window messages go to the thread that created the window, and only that thread may destroy it,
// so creation, message loop and destruction all stay in this function.
void content_thread(RECT rect, std::atomic<bool>& stop, std::atomic<bool>& ready) noexcept {
    WNDCLASSW wc{};
    wc.lpfnWndProc = content_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvBenchContent";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"content", WS_POPUP | WS_VISIBLE,
                                  rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    SetTimer(window, 1, 16, nullptr);
    // Set after the window and its timer were requested; run_one waits for it before it goes on.
    ready = true;
    MSG msg;
    while (!stop.load()) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // The wait ends on new input or after 10 ms, so the stop flag is noticed even when no
        // message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    DestroyWindow(window);
}

// One recording in this process; prints one line of key=value figures.
int run_one(const std::string& resolution, uint32_t fps, double seconds, bool gif) {
    wchar_t app_data[MAX_PATH];
    std::wstring data = temp_folder() + L"orv_bench_" + std::to_wstring(GetCurrentProcessId());
    create_directories(data);
    // Set before the settings are saved and the recorder starts, so that APPDATA leads to a folder
    // of this process, which is removed at the end.
    SetEnvironmentVariableW(L"APPDATA", data.c_str());
    wcscpy(app_data, data.c_str());
    AppSettings settings;
    // Browser, clipboard and both audio sources are off in every run; resolution and frame rate
    // are the settings that vary.
    settings.general.open_browser = false;
    settings.general.copy_to_clipboard = false;
    settings.video.max_resolution = resolution;
    settings.video.max_fps = fps;
    settings.video.record_system_audio = false;
    settings.video.record_mic_audio = false;
    // Leaving here prints no figures, so the parent shows "?" for this run.
    if (!save_settings(settings)) return 2;
    // This variable is what selects the route: it holds the ffmpeg path for MP4 and is removed for
    // GIF. record_video itself is not told the route, so this must come before it starts.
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
    // std::thread copies its arguments, so the flags need std::ref. They live on this stack frame,
    // which is valid because the thread is joined before the function returns.
    std::thread content(content_thread, region, std::ref(content_stop), std::ref(ready));
    while (!ready) Sleep(5);
    Sleep(300);

    // Built from this process's id with the recorder's own naming function, so the watcher looks
    // at the folder of this recording.
    const std::wstring folder = temp_folder() + recording_folder_name(GetCurrentProcessId());
    std::atomic<bool> done{false};
    // A plain variable shared with the watcher: it is written before the atomic stopped flag is
    // set and read only after that flag was seen.
    Clock::time_point stop_at{};
    double to_ffmpeg = -1, to_upload = -1;
    size_t frames = 0;
    std::atomic<bool> stopped{false};
    // The watcher times the recorder from outside, by files that appear and disappear. It alone
    // writes the two durations, which are read after it was joined.
    std::thread watcher([&]() noexcept {
        const std::wstring script_pattern = temp_folder() + L"orv_ffmpeg_*.sh";
        // Before the recorder creates its folder, the folder is missing too. Without this memory
        // that state would pass for its removal.
        bool seen_folder = false;
        while (!done.load()) {
            bool exists = path_exists(folder);
            seen_folder = seen_folder || exists;
            if (stopped.load()) {
                // A script file in the temp folder marks the ffmpeg start. The frames are counted
                // in the same pass, while their folder still exists.
                if (to_ffmpeg < 0 && !gif && count_files(script_pattern) > 0) {
                    to_ffmpeg = ms_since(stop_at);
                    frames = count_files(folder + L"\\frame_*.png");
                }
                // The removal of the frame folder is taken as the start of the upload.
                if (to_upload < 0 && seen_folder && !exists) {
                    to_upload = ms_since(stop_at);
                }
            }
            // Polling every 2 ms limits how finely the two durations can be told.
            Sleep(2);
        }
    });

    // Empty until record_video returns; written by the recorder thread and read after its join.
    std::optional<Status> result;
    // record_video gets a thread of its own so that this one can time the recording and request
    // the stop.
    std::thread recorder([&] {
        result = record_video(region.left, region.top, region.right - region.left, region.bottom - region.top,
                              Config{"http://127.0.0.1:9", "bench"});
    });
    Clock::time_point started = Clock::now();
    Sleep(static_cast<DWORD>(seconds * 1000));
    double recorded_ms = ms_since(started) - 50;  // the recorder's start delay
    if (gif) {
        // The frames the loop caught: the files are there until the GIF is made.
        stop_at = Clock::now();
        // The order matters: the time first, then the flag that lets the watcher use it, then the
        // request. A request sent first could be acted on before the clock was read.
        stopped = true;
        request_stop_recording();
        // Gives a frame still being written time to land before the count. On this route the
        // watcher leaves the frame count alone, so the two threads do not both write it.
        Sleep(250);
        frames = count_files(folder + L"\\frame_*.png");
    } else {
        stop_at = Clock::now();
        stopped = true;
        request_stop_recording();
    }
    // The watcher must run until the recorder has returned, or it could miss the folder's removal;
    // the content keeps moving until both are done.
    recorder.join();
    done = true;
    watcher.join();
    content_stop = true;
    content.join();

    // The peak covers the whole process, including the content window and the watcher.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // With 10 seconds asked for, about 9950 ms count: 298 frames then give 298 / 9.95 = 29.9
    // frames per second.
    double achieved = frames / (recorded_ms / 1000.0);
    // A figure of -1 means that the event was not seen or does not belong to the route. The error
    // text comes last because it may hold spaces, at which field would cut a value.
    printf(
        "route=%s res=%s fps=%u seconds=%.1f frames=%zu achieved_fps=%.1f peak_ws_mb=%.0f "
        "stop_to_ffmpeg_ms=%.0f stop_to_upload_ms=%.0f gif_ms_per_frame=%.1f upload_error=\"%s\"\n",
        gif ? "gif" : "mp4", resolution.c_str(), fps, seconds, frames, achieved,
        counters.PeakWorkingSetSize / 1048576.0, to_ffmpeg, to_upload,
        gif && frames ? (to_upload - 250) / frames : -1.0,
        result && !*result ? result->error().to_string().substr(0, 60).c_str() : "");
    fflush(stdout);
    remove_directory_tree(data);
    return 0;
}

// Starts this program again with the given arguments and returns what it printed to standard
// output. Errors go to the parent's own error stream.
std::string run_child(const std::wstring& args) {
    std::wstring line = L"\"" + *executable_path() + L"\" " + args;
    // The child can use the write end only if the handle is inheritable; the read end is taken out
    // of inheritance again below.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    CreatePipe(&read, &write, &inherit, 0);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    std::string out;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        // The parent must give up its write end, or reading would not end when the child exits.
        CloseHandle(write);
        char buffer[4096];
        DWORD got;
        while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
        // Waiting comes after the pipe is drained: a child blocked on a full pipe would never
        // exit.
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    } else {
        CloseHandle(write);
    }
    CloseHandle(read);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The trailing line ends are gone, so the caller prints exactly one. A child that could not be
    // started gives an empty string.
    return out;
}

std::string field(const std::string& line, const std::string& key) {
    size_t at = line.find(key + "=");
    if (at == std::string::npos) return "?";
    size_t start = at + key.size() + 1, end = line.find(' ', start);
    return line.substr(start, end - start);
}

}  // namespace
}  // namespace orv

int wmain(int argc, wchar_t** argv) {
    using namespace orv;
    // The child's mode: --one, then resolution, frame rate, seconds and route, which makes six
    // arguments with the program name.
    if (argc >= 6 && std::wstring(argv[1]) == L"--one") {
        return run_one(narrow(argv[2]), static_cast<uint32_t>(_wtoi(argv[3])), _wtof(argv[4]),
                       std::wstring(argv[5]) == L"gif");
    }
    double seconds = argc >= 2 ? _wtof(argv[1]) : 10.0;
    struct Run {
        const wchar_t* res;
        uint32_t fps;
        const wchar_t* route;
    };
    // The runs follow one another, so no two recordings compete for the processor or the screen.
    const Run runs[] = {
        {L"800x800", 30, L"mp4"},   {L"800x800", 60, L"mp4"}, {L"1920x1080", 30, L"mp4"},
        {L"1920x1080", 60, L"mp4"}, {L"800x800", 30, L"gif"}, {L"1920x1080", 60, L"gif"},
    };
    std::string summary;
    for (const Run& run : runs) {
        // to_wstring writes the seconds with six decimals, as in "10.000000", which the child
        // reads back with _wtof.
        std::wstring args = std::wstring(L"--one ") + run.res + L" " + std::to_wstring(run.fps) + L" " +
                            std::to_wstring(seconds) + L" " + run.route;
        std::string line = run_child(args);
        printf("%s\n", line.c_str());
        fflush(stdout);
        // Gives tags such as mp4_800p30 and gif_1080p60, which keep the summary's keys apart.
        std::string tag = narrow(run.route) + "_" + (std::wstring(run.res) == L"800x800" ? "800" : "1080") +
                          "p" + std::to_string(run.fps);
        summary += tag + "_fps=" + field(line, "achieved_fps") + " " + tag +
                   "_peak_mb=" + field(line, "peak_ws_mb") + " " + tag +
                   "_stop_to_upload_ms=" + field(line, "stop_to_upload_ms") + " ";
        // Each route adds the one figure that the other leaves at -1.
        if (std::wstring(run.route) == L"mp4") {
            summary += tag + "_stop_to_ffmpeg_ms=" + field(line, "stop_to_ffmpeg_ms") + " ";
        } else {
            summary += tag + "_gif_ms_per_frame=" + field(line, "gif_ms_per_frame") + " ";
        }
    }
    // Every entry ends in a space, so the last one is cut off.
    if (!summary.empty()) summary.pop_back();
    printf("%s\n", summary.c_str());
    return 0;
}
