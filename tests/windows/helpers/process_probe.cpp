// Test program that starts other programs through the suite's process
// functions, from a folder of the test's choosing (so nothing else lies
// beside it) and in the current folder the test gives it.
//   process_probe captured NAME    runs NAME, prints "exit N" and its output
//   process_probe detached NAME    starts NAME, prints "started" or "failed"
//   process_probe ffmpeg           prints the path find_ffmpeg gives, or "none"
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "base/process.h"
#include "base/system_text.h"
#include "video_recorder/ffmpeg_command.h"

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2) return 2;
    // Whatever the starting test had set: what follows is the product's own.
    SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", nullptr);
    const std::wstring command = argv[1];
    std::string out;
    if (command == L"captured" && argc == 3) {
        auto run = orv::run_captured_process(argv[2], {});
        out = run ? "exit " + std::to_string(run->exit_code) + "\n" + run->out
                  : "error " + run.error().to_string();
    } else if (command == L"detached" && argc == 3) {
        out = orv::start_detached_process(argv[2], {}) ? "started" : "failed";
    } else if (command == L"ffmpeg" && argc == 2) {
        const auto found = orv::find_ffmpeg();
        out = found ? orv::narrow(*found) : "none";
    } else {
        return 2;
    }
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
