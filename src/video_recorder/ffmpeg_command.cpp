#include "video_recorder/ffmpeg_command.h"

#include "base/path.h"
#include "base/text.h"

namespace orv {

// Index 0 gives "frame_0001.png" and 9999 gives "frame_10000.png": padding stops at four digits
// and nothing is cut off.
std::wstring frame_file_name(uint64_t index_from_zero) {
    std::wstring number = std::to_wstring(index_from_zero + 1);
    if (number.size() < 4) number.insert(0, 4 - number.size(), L'0');
    return L"frame_" + number + L".png";
}

std::vector<std::wstring> ffmpeg_arguments(const FfmpegJob& job) {
    std::vector<std::wstring> args = {L"-y",
                                      L"-framerate",
                                      std::to_wstring(job.fps),
                                      L"-start_number",
                                      L"1",
                                      L"-i",
                                      join_path(job.frames_folder, L"frame_%04d.png")};
    if (job.system_track && job.mic_track) {
        args.insert(args.end(),
                    {L"-i", *job.system_track, L"-i", *job.mic_track, L"-filter_complex",
                     L"[1:a][2:a]amix=inputs=2:duration=first[a]", L"-map", L"0:v", L"-map", L"[a]"});
    } else if (job.system_track || job.mic_track) {
        args.insert(args.end(), {L"-i", job.system_track ? *job.system_track : *job.mic_track});
    }
    args.insert(args.end(), {L"-c:v", L"libx264", L"-pix_fmt", L"yuv420p"});
    if (job.system_track || job.mic_track) {
        args.insert(args.end(), {L"-c:a", L"aac", L"-b:a", L"128k", L"-shortest"});
    }
    args.push_back(job.output);
    return args;
}

// The views point into the local text, so the result is copied into a string before returning.
std::optional<std::string> where_output_path(std::string_view output) {
    std::string text = replace_invalid_utf8(output);
    std::string_view line = text;
    if (size_t end = line.find('\n'); end != std::string_view::npos) {
        line = line.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    line = trim_unicode_whitespace(line);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

std::string last_output_lines(std::string_view text, size_t max_chars) {
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // Back from the end, one character at a time.
    size_t start = text.size();
    for (size_t chars = 0; start > 0 && chars < max_chars; ++chars) {
        --start;
        while (start > 0 && continuation(text[start])) --start;
    }
    if (start == 0) return std::string(text);
    if (text[start - 1] != '\n') {
        const size_t line_end = text.find('\n', start);
        if (line_end != std::string_view::npos && line_end + 1 < text.size()) start = line_end + 1;
    }
    std::string shown(EARLIER_OUTPUT_CUT_MARK);
    shown += text.substr(start);
    return shown;
}

}  // namespace orv
