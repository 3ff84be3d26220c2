// Runs one audio capture in a process of its own, so a test can give it an
// environment of its choosing (for example no reachable sound server).
//   audio_probe <system|mic> <milliseconds> <wav path> <result path>
// The result file gets "written", "empty", or "error" followed by the error
// chain, one message a line.
#include <windows.h>

#include <string>

#include "audio.h"
#include "base/file_io.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const std::wstring source = argv[1];
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    orv::AudioCapture capture =
        orv::start_audio_capture(source == L"system" ? orv::AudioSource::System : orv::AudioSource::Mic);
    Sleep(milliseconds);
    auto written = orv::stop_audio_capture(std::move(capture), argv[3]);

    std::string result;
    if (!written) {
        result = "error";
        for (const auto& message : written.error().chain()) result += "\n" + message;
    } else {
        result = *written ? "written" : "empty";
    }
    return orv::write_file_atomically(argv[4], result) ? 0 : 1;
}
