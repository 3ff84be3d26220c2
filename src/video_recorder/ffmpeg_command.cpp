#include "video_recorder/ffmpeg_command.h"

#include "path.h"
#include "text.h"

namespace orv {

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

}  // namespace orv
