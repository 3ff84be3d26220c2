/*
 * Gives tests something to capture and ways to check the result: a two-coloured topmost window,
 * Unix shell scripts run through Wine, and a GIF reader. The window lives on a thread of its own
 * that pumps its messages until the destructor posts WM_QUIT. Scripts are launched through the Z:
 * drive's sh, and a marker file shows when one has ended. read_gif walks the blocks itself for
 * size, delays and looping and leaves the pixels to stb_image.
 */
#include "support/recorder_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/win_handle.h"
#include "support/input.h"
#include "support/test_env.h"

namespace orv::test {

namespace {

struct Colours {
    COLORREF left, right;
};

LRESULT CALLBACK colour_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        auto* colours = reinterpret_cast<Colours*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        RECT client;
        GetClientRect(window, &client);
        RECT half = client;
        // A client width of 101 splits into 0..50 and 50..101; the right half takes the odd pixel.
        half.right = client.right / 2;
        HBRUSH left = CreateSolidBrush(colours->left);
        FillRect(dc, &half, left);
        DeleteObject(left);
        half.left = half.right;
        half.right = client.right;
        HBRUSH right = CreateSolidBrush(colours->right);
        FillRect(dc, &half, right);
        DeleteObject(right);
        EndPaint(window, &ps);
        return 0;
    }
    // WM_PAINT covers the whole client area, so erasing is skipped and no background colour shows
    // in a capture.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

ColourWindow::ColourWindow(RECT rect, COLORREF left, COLORREF right) {
    std::atomic<HWND> made{nullptr};
    std::atomic<bool> ready{false};
    std::atomic<DWORD> id{0};
    thread_ = std::thread([&, rect, left, right] {
        static std::atomic<bool> registered{false};
        // The class belongs to the process, so only the first window registers it.
        if (!registered.exchange(true)) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = colour_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"OrvTestColourWindow";
            RegisterClassW(&wc);
        }
        // On this thread's stack, which outlives the window: colour_proc reads it through
        // GWLP_USERDATA, set before the window is shown and first painted.
        Colours colours{left, right};
        HWND window =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"OrvTestColourWindow", L"colour", WS_POPUP,
                            rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window) {
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&colours));
            ShowWindow(window, SW_SHOWNOACTIVATE);
            UpdateWindow(window);
        }
        made = window;
        id = GetCurrentThreadId();
        // Set last: the constructor may return once it sees this, and made, ready and id are its
        // locals, so the thread must not touch them afterwards.
        ready = true;
        if (!window) return;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DestroyWindow(window);
    });
    while (!ready) Sleep(5);
    window_ = made;
    thread_id_ = id;
    // Let the X server show the painted window before anyone captures it.
    Sleep(300);
}

ColourWindow::~ColourWindow() {
    // The quit message ends the loop, and the thread then destroys its window itself, as
    // DestroyWindow works only on the owning thread.
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    if (thread_.joinable()) thread_.join();
}

// Only the folder goes through Wine; the file name is added as it stands. Without Wine's export
// the path comes back in narrow form. Expects a full path with a backslash.
std::string unix_path_of(const std::wstring& windows_path) {
    using UnixName = char*(CDECL*)(const WCHAR*);
    auto to_unix = reinterpret_cast<UnixName>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (!to_unix) return narrow(windows_path);
    size_t cut = windows_path.find_last_of(L'\\');
    std::wstring folder = windows_path.substr(0, cut);
    if (folder.size() == 2) folder += L'\\';
    char* converted = to_unix(folder.c_str());
    if (!converted) return narrow(windows_path);
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    if (result.empty() || result.back() != '/') result += '/';
    return result + narrow(windows_path.substr(cut + 1));
}

std::optional<std::string> run_unix_script(const std::string& script, DWORD timeout_ms) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static std::atomic<int> counter{0};
    std::wstring base = std::wstring(temp) + L"orv_unix_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(counter++);
    std::wstring script_path = base + L".sh", out_path = base + L".out", done_path = base + L".done";
    std::string out_unix = unix_path_of(out_path), done_unix = unix_path_of(done_path);
    {
        std::ofstream file(script_path.c_str(), std::ios::binary);
        // The marker is touched after the subshell has ended, so the output file is complete by
        // the time it is seen.
        file << "( " << script << " ) >'" << out_unix << "' 2>&1 </dev/null\ntouch '" << done_unix << "'\n";
    }
    std::string script_unix = unix_path_of(script_path);
    std::wstring line = L"Z:\\bin\\sh \"" + widen(script_unix) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return std::nullopt;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // Wine reports no exit code for a Unix program: wait for the marker.
    for (DWORD waited = 0; GetFileAttributesW(done_path.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 20) {
        // The timeout ends only the waiting; the script itself isn't stopped.
        if (waited > timeout_ms) return std::nullopt;
        Sleep(20);
    }
    std::ifstream file(out_path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    DeleteFileW(script_path.c_str());
    DeleteFileW(out_path.c_str());
    DeleteFileW(done_path.c_str());
    return text.str();
}

bool start_unix_shell(const std::string& script) {
    // The script sits between double quotes, so it must not contain any itself. True means only
    // that the shell was launched.
    std::wstring command = L"Z:\\bin\\sh -c \"" + widen(script) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

std::string unix_job_prefix(const std::string& name) {
    static std::atomic<unsigned> job_counter{0};
    const char* env_dir = std::getenv("ORVINDALE_TEST_ENV");
    if (!env_dir) return {};
    return std::string(env_dir) + "/" + name + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(job_counter.fetch_add(1));
}

void stop_unix_job(const std::string& prefix) {
    {
        // The job only looks for the file: made and closed at once.
        const UniqueFile stop(CreateFileW(windows_path_of_unix(prefix + ".stop").c_str(), GENERIC_WRITE, 0,
                                          nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    // The job's script has to touch .done itself; after ten seconds the wait is given up without a
    // report.
    wait_until([&] { return path_exists(windows_path_of_unix(prefix + ".done")); }, std::chrono::seconds(10));
}

std::optional<GifInfo> read_gif(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 13 || bytes.compare(0, 3, "GIF") != 0) return std::nullopt;
    GifInfo info;
    // Numbers are little-endian: bytes 0x80 0x02 give 128 + 512 = 640.
    info.width = data[6] | (data[7] << 8);
    info.height = data[8] | (data[9] << 8);
    size_t pos = 13;
    // A low field of 7 means 256 colours of 3 bytes, so 3 << 8 = 768 bytes to step over.
    if (data[10] & 0x80) pos += 3u << ((data[10] & 7) + 1);
    // Each sub-block is a length byte and that many bytes; a zero length ends the chain, and the
    // last step passes it.
    auto skip_sub_blocks = [&] {
        while (pos < size && data[pos] != 0) pos += data[pos] + 1u;
        ++pos;
    };
    while (pos < size) {
        uint8_t kind = data[pos++];
        if (kind == 0x3B) break;
        if (kind == 0x21 && pos < size) {
            uint8_t label = data[pos++];
            if (label == 0xF9 && pos + 5 < size) {
                // pos stays on the block's size byte, so the delay is two bytes further on, in
                // hundredths of a second; skip_sub_blocks then starts from the same place.
                info.delays.push_back(static_cast<uint16_t>(data[pos + 2] | (data[pos + 3] << 8)));
            } else if (label == 0xFF && pos + 16 < size && bytes.compare(pos + 1, 11, "NETSCAPE2.0") == 0) {
                info.loops_forever = data[pos + 13] == 1 && data[pos + 14] == 0 && data[pos + 15] == 0;
            }
            skip_sub_blocks();
        } else if (kind == 0x2C && pos + 9 <= size) {
            uint8_t flags = data[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
            ++pos;  // LZW minimum code size
            skip_sub_blocks();
        } else {
            return std::nullopt;
        }
    }
    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, comp = 0;
    stbi_uc* pixels =
        stbi_load_gif_from_memory(data, static_cast<int>(size), &delays, &w, &h, &frames, &comp, 4);
    if (!pixels) return std::nullopt;
    // Frames follow one another in the buffer, four bytes a pixel, so the first w * h * 4 bytes
    // are the first frame.
    info.first_frame.assign(pixels, pixels + size_t(w) * h * 4);
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return info;
}

}  // namespace orv::test
