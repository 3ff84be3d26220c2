// The ffmpeg step of a recording, in one place for both recording programs:
// the frame file names, the argument list for the three audio cases, the
// search for the program and its run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "base/app_error.h"
#endif

namespace orv {

// "frame_0001.png" for the first frame: numbered from 1, at least four
// digits, the pattern ffmpeg reads as "frame_%04d.png".
std::wstring frame_file_name(uint64_t index_from_zero);

struct FfmpegJob {
    std::wstring frames_folder;  // holds the numbered frame files
    uint32_t fps = 30;
    std::optional<std::wstring> system_track;  // a usable "sys.wav"
    std::optional<std::wstring> mic_track;     // a usable "mic.wav"
    std::wstring output;                       // "output.mp4"
};

// The arguments after the program name, one list item per argument.
std::vector<std::wstring> ffmpeg_arguments(const FfmpegJob& job);

// The path "where.exe" printed: the first line of its output (invalid UTF-8
// replaced, a carriage return before the line feed dropped), trimmed;
// nothing when that is empty.
std::optional<std::string> where_output_path(std::string_view output);

// How much of ffmpeg's error output its error shows: its last lines, so the
// error box stays on the screen however much ffmpeg wrote.
inline constexpr size_t FFMPEG_ERROR_SHOWN_CHARS = 2000;
// Put before the shown part when earlier output was left out.
inline constexpr std::string_view EARLIER_OUTPUT_CUT_MARK = "[earlier output cut]\n";

// The last `max_chars` characters (code points) of the UTF-8 text, starting
// at the first line start among them (at a character when none of them
// starts a line), after EARLIER_OUTPUT_CUT_MARK; the text itself when it is
// no longer.
std::string last_output_lines(std::string_view text, size_t max_chars = FFMPEG_ERROR_SHOWN_CHARS);

// ffmpeg is ended after this: a 60-second recording at 1920x1080 and 60
// frames a second is encoded in well under a minute.
inline constexpr std::chrono::minutes FFMPEG_TIME_LIMIT{5};

#ifdef _WIN32
inline constexpr wchar_t FFMPEG_FALLBACK_PATH[] = L"C:\\Util\\ffmpeg.exe";

// The first of: `first_candidate` when given and an entry exists there (the
// video program's "ffmpeg.exe" beside itself), the path "where.exe ffmpeg"
// prints when it exits with 0 and an entry exists there (the system's own
// where.exe, from the system folder), then FFMPEG_FALLBACK_PATH when it
// exists.
std::optional<std::wstring> find_ffmpeg(const std::optional<std::wstring>& first_candidate = std::nullopt);

// The one ffmpeg runner of both recording programs. Runs ffmpeg on the job
// with its standard input the null device and both outputs collected, and
// waits at most `time_limit`: "Failed to run ffmpeg" over the system's error
// when it cannot be run, or over the time-out when it has not finished in
// time (it is then ended); "ffmpeg failed with error:\n" and the last lines
// of its error output (last_output_lines) when it exits with another code
// than 0.
Status run_ffmpeg(const std::wstring& ffmpeg, const FfmpegJob& job,
                  std::chrono::milliseconds time_limit = FFMPEG_TIME_LIMIT);
#endif

}  // namespace orv
