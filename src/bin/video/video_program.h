// The video program, orvindale-video.exe: one recording per start. It hands
// the request to a running tray daemon when there is one; otherwise it
// records in its own process through the library's recording flow, with its
// own control bar, its own sound switch file in the data folder and
// "ffmpeg.exe" beside itself tried first.
#pragma once

#include <string_view>

namespace orv {

inline constexpr std::wstring_view VIDEO_ERROR_TITLE = L"Orvindale Video Error";
inline constexpr std::wstring_view VIDEO_SETUP_TITLE = L"Orvindale Video - Setup Required";
// The main program, started beside this one as the daemon for later requests.
inline constexpr std::wstring_view DAEMON_FILE_NAME = L"orvindale.exe";
inline constexpr std::wstring_view DAEMON_ARGUMENT = L"--daemon";
// Looked for beside the video program before the shared ffmpeg search.
inline constexpr std::wstring_view FFMPEG_BESIDE_PROGRAM = L"ffmpeg.exe";

}  // namespace orv

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/app_error.h"

namespace orv {

// The program's entry: DPI awareness, the run, and its error in the error box.
void video_main();

// Delegation, the configuration check, the daemon start, the selection and
// the recording. Success also stands for every end without an upload.
Status run_video_capture();

// The video program's bar: the recorder's bar, whose Stop button, and Enter
// and Escape while it has the focus, end the recording and close it at once,
// and whose Sound button writes video_sound_switch_path.
void video_control_bar_thread(int32_t x, int32_t y) noexcept;
LRESULT CALLBACK video_control_bar_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The video program's sound switch file, in the data folder (created when
// missing); nothing is seeded from the program's own folder.
std::wstring video_sound_switch_path();

}  // namespace orv
#endif
