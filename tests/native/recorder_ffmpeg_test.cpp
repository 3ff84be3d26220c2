#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video_recorder/ffmpeg_command.h"

namespace orv {
namespace {

using Args = std::vector<std::wstring>;

// Ends in a backslash so that file names can be appended directly, while job() passes the same
// folder without one. The blank in the path must come through unquoted, as quoting belongs to the
// building of the command line.
const std::wstring F = L"C:\\Users\\Jo Doe\\AppData\\Local\\Temp\\orvindale_77\\";

FfmpegJob job(uint32_t fps, bool sys, bool mic) {
    FfmpegJob j;
    j.frames_folder = L"C:\\Users\\Jo Doe\\AppData\\Local\\Temp\\orvindale_77";
    j.fps = fps;
    // A track that is not asked for is left unset, and that is how the job says which sounds
    // exist.
    if (sys) j.system_track = F + L"sys.wav";
    if (mic) j.mic_track = F + L"mic.wav";
    j.output = F + L"output.mp4";
    return j;
}

void expect_args(const Args& got, const Args& want) {
    // Stops here on a length mismatch, since the loop indexes both lists by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "argument " << i;
    }
}

TEST(FfmpegArguments, NoAudio) {
    expect_args(ffmpeg_arguments(job(30, false, false)),
                {L"-y", L"-framerate", L"30", L"-start_number", L"1", L"-i", F + L"frame_%04d.png", L"-c:v",
                 L"libx264", L"-pix_fmt", L"yuv420p", F + L"output.mp4"});
}

TEST(FfmpegArguments, OneTrackEitherWay) {
    // Passing sys and !sys gives exactly one track per turn. Both turns expect the same list apart
    // from the file name, with no filter and no -map.
    for (bool sys : {true, false}) {
        std::wstring track = F + (sys ? L"sys.wav" : L"mic.wav");
        expect_args(ffmpeg_arguments(job(60, sys, !sys)),
                    {L"-y", L"-framerate", L"60", L"-start_number", L"1", L"-i", F + L"frame_%04d.png", L"-i",
                     track, L"-c:v", L"libx264", L"-pix_fmt", L"yuv420p", L"-c:a", L"aac", L"-b:a", L"128k",
                     L"-shortest", F + L"output.mp4"});
    }
}

TEST(FfmpegArguments, BothTracksAreMixed) {
    // Inputs count from 0 in the order of the -i options: frames 0, system sound 1, microphone 2.
    // The filter's [1:a] and [2:a] rely on that order, and duration=first makes the mix as long as
    // the system track. Once -map is used ffmpeg no longer picks streams itself, so the picture
    // has to be mapped along with the mixed [a].
    expect_args(ffmpeg_arguments(job(30, true, true)), {L"-y",
                                                        L"-framerate",
                                                        L"30",
                                                        L"-start_number",
                                                        L"1",
                                                        L"-i",
                                                        F + L"frame_%04d.png",
                                                        L"-i",
                                                        F + L"sys.wav",
                                                        L"-i",
                                                        F + L"mic.wav",
                                                        L"-filter_complex",
                                                        L"[1:a][2:a]amix=inputs=2:duration=first[a]",
                                                        L"-map",
                                                        L"0:v",
                                                        L"-map",
                                                        L"[a]",
                                                        L"-c:v",
                                                        L"libx264",
                                                        L"-pix_fmt",
                                                        L"yuv420p",
                                                        L"-c:a",
                                                        L"aac",
                                                        L"-b:a",
                                                        L"128k",
                                                        L"-shortest",
                                                        F + L"output.mp4"});
}

TEST(FfmpegArguments, FolderWithTrailingBackslashGetsNoSecond) {
    FfmpegJob j = job(30, false, false);
    j.frames_folder += L"\\";
    // Element 6 is the value after the first -i: -y, -framerate, 30, -start_number, 1 and -i take
    // 0 to 5.
    EXPECT_EQ(ffmpeg_arguments(j)[6], F + L"frame_%04d.png");
}

// The argument is an index from 0, the name counts from 1. Four digits are a minimum: index 9999
// gives 10000 and nothing is cut off.
TEST(FrameFiles, NumberedFromOneWithAtLeastFourDigits) {
    EXPECT_EQ(frame_file_name(0), L"frame_0001.png");
    EXPECT_EQ(frame_file_name(9), L"frame_0010.png");
    EXPECT_EQ(frame_file_name(3599), L"frame_3600.png");
    EXPECT_EQ(frame_file_name(9998), L"frame_9999.png");
    EXPECT_EQ(frame_file_name(9999), L"frame_10000.png");
}

TEST(WhereOutput, FirstLineTrimmed) {
    struct Case {
        const char* out;
        std::optional<std::string> path;
    };
    // A blank first line gives no path even if a later line holds one. The byte FF is not valid
    // UTF-8 and comes back as the replacement character, EF BF BD.
    const Case cases[] = {
        {"", std::nullopt},
        {"\r\n", std::nullopt},
        {"   \n", std::nullopt},
        {"\nC:\\second\\ffmpeg.exe\n", std::nullopt},  // only the first line counts
        {"C:\\a\\ffmpeg.exe", "C:\\a\\ffmpeg.exe"},
        {"C:\\a\\ffmpeg.exe\r\nC:\\b\\ffmpeg.exe\r\n", "C:\\a\\ffmpeg.exe"},
        {"  C:\\My Tools\\ffmpeg.exe \t\n", "C:\\My Tools\\ffmpeg.exe"},
        {"C:\\a\\ffmpeg.exe\r\r\n", "C:\\a\\ffmpeg.exe"},  // trimmed after the CR drop
        {"C:\\\xFF\\ffmpeg.exe\n", "C:\\\xEF\xBF\xBD\\ffmpeg.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(where_output_path(c.out), c.path) << '"' << c.out << '"';
    }
}

// ffmpeg's error output as the error box shows it: its last characters from
// a line start, after a mark when anything before them was left out.
TEST(LastOutputLines, KeepsTheLastCharactersFromALineStart) {
    const std::string mark(EARLIER_OUTPUT_CUT_MARK);
    const std::string e = "\xC3\xA9";             // é, two bytes
    const std::string euro = "\xE2\x82\xAC";      // €, three bytes
    const std::string face = "\xF0\x9F\x98\x80";  // four bytes
    const auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"shorter: whole", "short\n", "short\n"},
        {"exactly the limit: whole", "0123456789", "0123456789"},
        {"empty", "", ""},
        {"no line start among them: from a character", "0123456789A", mark + "123456789A"},
        {"cut inside a line: from the next line", "line one\nline two\n", mark + "line two\n"},
        {"cut at a line start: from there", "abcdefgh\n0123456789", mark + "0123456789"},
        {"only a final line end: from a character", "abcdefghijklmnopq\n", mark + "ijklmnopq\n"},
        {"carriage returns stay", "one\r\ntwo\r\nthree\r\n", mark + "three\r\n"},
        {"two-byte characters are counted whole", times(e, 11), mark + times(e, 10)},
        {"four-byte characters are counted whole", "x" + times(face, 10), mark + times(face, 10)},
        {"three-byte characters around a line end", times(euro, 4) + "\n" + times(euro, 7),
         mark + times(euro, 7)},
        {"ten characters of many bytes: whole", times(face, 10), times(face, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(last_output_lines(c.text, 10), c.shown);
    }
}

TEST(LastOutputLines, AtMostTwoThousandCharactersByDefault) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "error line " + std::to_string(i) + "\n";
    const std::string shown = last_output_lines(text);
    const std::string mark(EARLIER_OUTPUT_CUT_MARK);
    ASSERT_EQ(shown.compare(0, mark.size(), mark), 0);
    const std::string rest = shown.substr(mark.size());
    EXPECT_LE(rest.size(), FFMPEG_ERROR_SHOWN_CHARS);
    EXPECT_GT(rest.size(), FFMPEG_ERROR_SHOWN_CHARS - 20);  // only the cut line is dropped
    EXPECT_EQ(rest.compare(0, 11, "error line "), 0);
    EXPECT_EQ(text.compare(text.size() - rest.size(), rest.size(), rest), 0);
}

}  // namespace
}  // namespace orv
