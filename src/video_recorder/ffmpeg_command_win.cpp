#include <windows.h>

#include <algorithm>

#include "base/file_io.h"
#include "base/process.h"
#include "base/system_text.h"
#include "base/text.h"
#include "video_recorder/ffmpeg_command.h"

namespace orv {

std::optional<std::wstring> find_ffmpeg(const std::optional<std::wstring>& first_candidate) {
    // A failure at a source only moves on to the next one.
    if (first_candidate && path_exists(*first_candidate)) return *first_candidate;
    if (auto where = run_system_program(L"where.exe", {L"ffmpeg"}); where && where->exit_code == 0) {
        if (auto path = where_output_path(where->out)) {
            std::wstring wide = widen(*path);
            if (path_exists(wide)) return wide;
        }
    }
    if (path_exists(FFMPEG_FALLBACK_PATH)) return std::wstring(FFMPEG_FALLBACK_PATH);
    return std::nullopt;
}

Status run_ffmpeg(const std::wstring& ffmpeg, const FfmpegJob& job, std::chrono::milliseconds time_limit) {
    StartOptions options;
    options.time_limit_ms = static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(
        std::max<std::chrono::milliseconds::rep>(time_limit.count(), 0), INFINITE - 1));
    auto run = run_captured_process(ffmpeg, ffmpeg_arguments(job), options);
    if (!run) return error_with_cause("Failed to run ffmpeg", std::move(run).error());
    if (run->exit_code != 0) {
        return AppError("ffmpeg failed with error:\n" + last_output_lines(replace_invalid_utf8(run->err)));
    }
    return {};
}

}  // namespace orv
