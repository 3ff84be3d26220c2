// The recorder tests' tools: solid-colour windows as known screen content,
// Unix-side commands (ffprobe) run from a Windows test, and a reader for
// the parts of a GIF the tests check.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

// A top-most borderless window painted in solid colours: its left half in
// `left`, its right half in `right`. Lives on a thread of its own with a
// message loop until destroyed.
class ColourWindow {
public:
    ColourWindow(RECT rect, COLORREF left, COLORREF right);
    ~ColourWindow();
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;
    HWND window() const { return window_; }

private:
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;
};

// The Unix path Wine maps a Windows path to (the file need not exist, its
// folder must).
std::string unix_path_of(const std::wstring& windows_path);

// Runs the shell script on the Unix side and gives what it wrote to
// standard output; nothing when it did not finish within the time.
std::optional<std::string> run_unix_script(const std::string& script, DWORD timeout_ms = 60000);

// Runs a shell command line of the Linux side, not waited for (Wine gives
// no exit code for Linux programs anyway). The line is passed in double
// quotes: it must hold none.
bool start_unix_shell(const std::string& script);

// A prefix for the files of one background shell job: in the test
// environment's folder, unique to this process and job; empty outside a
// test environment.
std::string unix_job_prefix(const std::string& name);
// Asks the job of that prefix to end (it watches for <prefix>.stop) and
// waits until it says it has (<prefix>.done).
void stop_unix_job(const std::string& prefix);

// What the tests check of an animated GIF.
struct GifInfo {
    bool loops_forever = false;        // NETSCAPE2.0 block with count 0
    std::vector<uint16_t> delays;      // per frame, hundredths of a second
    uint32_t width = 0, height = 0;    // logical screen
    std::vector<uint8_t> first_frame;  // RGBA of the first frame
};
std::optional<GifInfo> read_gif(const std::string& bytes);

}  // namespace orv::test
