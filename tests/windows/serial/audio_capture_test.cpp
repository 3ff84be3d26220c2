// Audio capture under Wine: the test environment's PulseAudio has a null sink
// as the default output and its monitor as the default input, so a Mic
// capture records whatever this process plays.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "audio.h"
#include "base/file_io.h"
#include "base/system_text.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

constexpr double BYTES_PER_SECOND = 384000.0;

std::string file_bytes(const std::wstring& path) {
    auto read = read_file(path);
    return read ? *read : std::string("<unreadable>");
}

uint32_t u32_at(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
uint16_t u16_at(const std::string& bytes, size_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// A looping 440 Hz sine at half scale played into the default output, as a
// 16-bit PCM WAV image held for PlaySound's lifetime.
class Tone {
public:
    Tone() {
        constexpr uint32_t rate = 48000;
        constexpr uint32_t frames = rate;  // one second, a whole number of periods
        AudioData pcm;
        pcm.sample_rate = rate;
        pcm.channels = 1;
        pcm.bits_per_sample = 16;
        for (uint32_t i = 0; i < frames; ++i) {
            const auto value = static_cast<int16_t>(16384 * std::sin(2 * 3.14159265358979 * 440 * i / rate));
            pcm.samples.push_back(static_cast<uint8_t>(value & 0xFF));
            pcm.samples.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        }
        image_ = wav_header(pcm);
        image_.insert(image_.end(), pcm.samples.begin(), pcm.samples.end());
        playing_ =
            PlaySoundW(reinterpret_cast<LPCWSTR>(image_.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP);
    }
    ~Tone() { PlaySoundW(nullptr, nullptr, 0); }
    bool playing() const { return playing_; }

private:
    std::vector<uint8_t> image_;
    bool playing_ = false;
};

struct Signal {
    size_t frames = 0;
    double peak = 0;
    double rms = 0;
    double crossings_per_second = 0;  // of the left channel
};

// Reads the float frames of a written WAV file.
Signal analyse(const std::string& wav) {
    Signal s;
    if (wav.size() < 44) return s;
    const size_t count = (wav.size() - 44) / 8;
    s.frames = count;
    double sum = 0;
    size_t crossings = 0;
    float previous = 0;
    for (size_t i = 0; i < count; ++i) {
        float left = 0, right = 0;
        std::memcpy(&left, wav.data() + 44 + 8 * i, 4);
        std::memcpy(&right, wav.data() + 48 + 8 * i, 4);
        s.peak = std::max({s.peak, double{std::fabs(left)}, double{std::fabs(right)}});
        sum += double{left} * left + double{right} * right;
        if (i > 0 && (previous < 0) != (left < 0)) ++crossings;
        previous = left;
    }
    if (count > 0) {
        s.rms = std::sqrt(sum / (2.0 * count));
        s.crossings_per_second = crossings * 48000.0 / count;
    }
    return s;
}

void expect_capture_format(const std::string& wav) {
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
    EXPECT_EQ(u16_at(wav, 20), 3);  // IEEE float
    EXPECT_EQ(u16_at(wav, 22), 2);
    EXPECT_EQ(u32_at(wav, 24), 48000u);
    EXPECT_EQ(u32_at(wav, 28), 384000u);
    EXPECT_EQ(u16_at(wav, 32), 8);
    EXPECT_EQ(u16_at(wav, 34), 32);
    EXPECT_EQ(u32_at(wav, 40), wav.size() - 44);
    EXPECT_EQ((wav.size() - 44) % 8, 0u) << "whole frames";
}

// A tone playing in the sink, and heard at the sink's monitor: a new output
// stream takes a moment (up to about two seconds here) before its sound
// reaches the monitor, so short captures probe until they hear it.
class ToneInSink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tone_.playing());
        for (int attempt = 0; attempt < 30; ++attempt) {
            AudioCapture probe = start_audio_capture(AudioSource::Mic);
            std::this_thread::sleep_for(200ms);
            const std::wstring path = dir_.file(L"probe.wav");
            auto written = stop_audio_capture(std::move(probe), path);
            ASSERT_TRUE(written) << written.error().to_string();
            const bool heard = *written && analyse(file_bytes(path)).peak > 0.3;
            DeleteFileW(path.c_str());
            if (heard) return;
        }
        FAIL() << "the tone never reached the sink's monitor";
    }

    test::TempDir dir_;
    Tone tone_;
};

// Seconds of sound in a written capture file.
double seconds_of(const std::string& wav) {
    return wav.size() < 44 ? 0 : (wav.size() - 44) / BYTES_PER_SECOND;
}

// Wall-clock seconds since a start.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ToneInSink, MicRecordsTheTonePlayedIntoTheSink) {
    const auto started = std::chrono::steady_clock::now();
    AudioCapture capture = start_audio_capture(AudioSource::Mic);
    std::this_thread::sleep_for(1500ms);
    const std::wstring path = dir_.file(L"mic.wav");
    auto written = stop_audio_capture(std::move(capture), path);
    const double elapsed = seconds_since(started);
    ASSERT_TRUE(written) << written.error().to_string();
    ASSERT_TRUE(*written);

    const std::string wav = file_bytes(path);
    expect_capture_format(wav);
    const Signal s = analyse(wav);
    // Nearly all of the time is in the file (the stream's start-up takes a
    // little); lost packets would leave it well short.
    EXPECT_GT(seconds_of(wav), 0.75 * elapsed) << elapsed << " s captured";
    EXPECT_LE(seconds_of(wav), elapsed + 0.1);
    EXPECT_GT(s.peak, 0.3);
    EXPECT_LT(s.peak, 0.7);
    EXPECT_GT(s.rms, 0.2);
    // A 440 Hz sine crosses zero 880 times a second; a wrong frame layout or
    // sample type would not.
    EXPECT_NEAR(s.crossings_per_second, 880, 90);
}

TEST_F(ToneInSink, PausedStretchIsLeftOut) {
    // Two captures of the same input at the same time, one paused in the
    // middle: the paused one is shorter by about the paused time.
    AudioCapture whole = start_audio_capture(AudioSource::Mic);
    AudioCapture paused = start_audio_capture(AudioSource::Mic);
    std::this_thread::sleep_for(600ms);
    paused.set_paused(true);
    std::this_thread::sleep_for(1200ms);
    paused.set_paused(false);
    std::this_thread::sleep_for(600ms);

    auto whole_written = stop_audio_capture(std::move(whole), dir_.file(L"whole.wav"));
    auto paused_written = stop_audio_capture(std::move(paused), dir_.file(L"paused.wav"));
    ASSERT_TRUE(whole_written && *whole_written);
    ASSERT_TRUE(paused_written && *paused_written);

    const std::string whole_wav = file_bytes(dir_.file(L"whole.wav"));
    const std::string paused_wav = file_bytes(dir_.file(L"paused.wav"));
    expect_capture_format(paused_wav);
    const double whole_seconds = seconds_of(whole_wav);
    const double paused_seconds = seconds_of(paused_wav);
    EXPECT_GT(whole_seconds - paused_seconds, 0.6)
        << whole_seconds << " s against " << paused_seconds << " s";
    EXPECT_LT(whole_seconds - paused_seconds, 1.8)
        << whole_seconds << " s against " << paused_seconds << " s";
    EXPECT_GT(paused_seconds, 0.5);
    EXPECT_NEAR(analyse(paused_wav).crossings_per_second, 880, 90);
}

TEST_F(ToneInSink, PausedThroughoutMakesNoFile) {
    // The thread's first read comes after its setup and a wait, so the pause
    // set at once covers every packet.
    AudioCapture capture = start_audio_capture(AudioSource::Mic);
    capture.set_paused(true);
    std::this_thread::sleep_for(500ms);
    auto written = stop_audio_capture(std::move(capture), dir_.file(L"mic.wav"));
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_FALSE(*written);
    EXPECT_TRUE(dir_.list().empty());
}

TEST(AudioCaptureDevice, StopBeforeSetupHasFinishedEndsCleanly) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"mic.wav");
    auto written = stop_audio_capture(start_audio_capture(AudioSource::Mic), path);
    ASSERT_TRUE(written) << written.error().to_string();
    if (*written) {
        expect_capture_format(file_bytes(path));
    } else {
        EXPECT_TRUE(dir.list().empty());
    }
}

TEST(AudioCaptureDevice, SystemSourceSetupErrorComesBackAndKeepsExistingFile) {
    // Wine 8 has no loopback capture of the render device: the stream sets up
    // up to the capture client, which the endpoint refuses.
    test::TempDir dir;
    const std::wstring path = dir.file(L"sys.wav");
    ASSERT_TRUE(write_file_atomically(path, "earlier recording"));

    auto written = stop_audio_capture(start_audio_capture(AudioSource::System), path);
    ASSERT_FALSE(written);
    const auto& chain = written.error().chain();
    ASSERT_EQ(chain.size(), 2u) << written.error().to_string();
    EXPECT_EQ(chain[0], "Failed to get capture client");
    EXPECT_EQ(chain[1], "The audio endpoint does not support this operation (0x88890003)");
    EXPECT_EQ(file_bytes(path), "earlier recording");
}

// Runs the audio_probe helper with Unix environment variables changed
// ("NAME=value" entries) and gives its result file's text. A Wine process
// hands its children its own Unix environment whatever their Windows one
// says, so the helper is started through /usr/bin/env and wine.
std::string run_probe(const std::vector<std::wstring>& args, const std::vector<std::wstring>& unix_env,
                      const test::TempDir& dir) {
    const std::wstring probe = sibling_path(executable_path().value_or(L""), L"audio_probe.exe");
    const std::wstring result_path = dir.file(L"probe-result.txt");
    std::wstring command = L"/usr/bin/env";
    for (const auto& e : unix_env) command += L" \"" + e + L"\"";
    command += L" /usr/bin/wine \"" + probe + L"\"";
    for (const auto& a : args) command += L" \"" + a + L"\"";
    command += L" \"" + result_path + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(L"Z:\\usr\\bin\\env", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return "could not start the probe";
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // Wine does not report a Unix child's end reliably: wait for the result.
    for (int i = 0; i < 300 && !path_exists(result_path); ++i) std::this_thread::sleep_for(100ms);
    return file_bytes(result_path);
}

TEST(AudioCaptureDevice, NoSoundServerMeansNoMicrophone) {
    // Without a reachable PulseAudio, Wine has no capture endpoint at all.
    test::TempDir dir;
    const std::wstring path = dir.file(L"mic.wav");
    ASSERT_TRUE(write_file_atomically(path, "earlier recording"));
    const std::string result =
        run_probe({L"mic", L"200", path}, {L"PULSE_SERVER=unix:/nonexistent/orvindale-test"}, dir);
    EXPECT_EQ(result, "error\nNo audio device found for selected source\nElement not found (0x80070490)");
    EXPECT_EQ(file_bytes(path), "earlier recording");
}

// The thread machinery and the file writing, with a stand-in for the device.

TEST(AudioCaptureStop, WritesHeaderThenSamplesOverAnExistingFile) {
    test::TempDir dir;
    const std::wstring path = dir.file(L"mic.wav");
    ASSERT_TRUE(write_file_atomically(path, std::string(500, 'x')));
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

    auto capture = start_audio_capture_with([&](const std::atomic<bool>&, const std::atomic<bool>&) {
        AudioData data;
        data.samples = samples;
        return Result<AudioData>(std::move(data));
    });
    auto written = stop_audio_capture(std::move(capture), path);
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_TRUE(*written);

    AudioData expected;
    expected.samples = samples;
    std::vector<uint8_t> image = wav_header(expected);
    image.insert(image.end(), samples.begin(), samples.end());
    EXPECT_EQ(file_bytes(path), std::string(image.begin(), image.end()));
}

TEST(AudioCaptureStop, OutcomesThatWriteNothing) {
    struct Case {
        const char* label;
        AudioThreadBody body;
        bool expect_value;  // false: an error with this chain
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        {"no samples",
         [](const std::atomic<bool>&, const std::atomic<bool>&) { return Result<AudioData>(AudioData{}); },
         true,
         {}},
        {"setup error passes unchanged",
         [](const std::atomic<bool>&, const std::atomic<bool>&) {
             return Result<AudioData>(error_with_cause("No audio device found for selected source",
                                                       AppError("Element not found (0x80070490)")));
         },
         false,
         {"No audio device found for selected source", "Element not found (0x80070490)"}},
        {"thread ends by an exception",
         [](const std::atomic<bool>&, const std::atomic<bool>&) -> Result<AudioData> {
             throw std::runtime_error("boom");
         },
         false,
         {"Audio capture thread panicked"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        // Both a fresh path and an existing file are left as they were.
        const std::wstring fresh = dir.file(L"fresh.wav");
        const std::wstring existing = dir.file(L"existing.wav");
        ASSERT_TRUE(write_file_atomically(existing, "keep"));
        for (const auto& path : {fresh, existing}) {
            auto written = stop_audio_capture(start_audio_capture_with(c.body), path);
            if (c.expect_value) {
                ASSERT_TRUE(written) << written.error().to_string();
                EXPECT_FALSE(*written);
            } else {
                ASSERT_FALSE(written);
                EXPECT_EQ(written.error().chain(), c.chain);
            }
        }
        EXPECT_EQ(dir.list(), std::vector<std::wstring>{L"existing.wav"});
        EXPECT_EQ(file_bytes(existing), "keep");
    }
}

TEST(AudioCaptureStop, FileThatCannotBeCreated) {
    test::TempDir dir;
    auto capture = start_audio_capture_with([](const std::atomic<bool>&, const std::atomic<bool>&) {
        AudioData data;
        data.samples.assign(16, 0);
        return Result<AudioData>(std::move(data));
    });
    auto written = stop_audio_capture(std::move(capture), dir.file(L"missing\\mic.wav"));
    ASSERT_FALSE(written);
    const auto& chain = written.error().chain();
    ASSERT_EQ(chain.size(), 2u) << written.error().to_string();
    EXPECT_EQ(chain[0], "Failed to create audio WAV file");
    EXPECT_NE(chain[1].find("(os error 3)"), std::string::npos) << chain[1];
}

TEST(AudioCaptureStop, FailedWriteGivesTheSystemErrorAlone) {
    // Linux's /dev/full opens and truncates like a file, and refuses every write.
    auto capture = start_audio_capture_with([](const std::atomic<bool>&, const std::atomic<bool>&) {
        AudioData data;
        data.samples.assign(16, 0);
        return Result<AudioData>(std::move(data));
    });
    auto written = stop_audio_capture(std::move(capture), L"Z:\\dev\\full");
    ASSERT_FALSE(written);
    const auto& chain = written.error().chain();
    ASSERT_EQ(chain.size(), 1u) << written.error().to_string();
    EXPECT_NE(chain[0].find("(os error 112)"), std::string::npos) << chain[0];
}

TEST(AudioCaptureStop, FlagsAreSharedWithTheThread) {
    // The body runs until stop is set and reports whether it saw the pause;
    // both stop and discard end it.
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discard" : "stop");
        auto saw_pause = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        auto capture =
            start_audio_capture_with([=](const std::atomic<bool>& stop, const std::atomic<bool>& paused) {
                AudioData data;
                while (!stop.load()) {
                    if (paused.load()) saw_pause->store(true);
                    std::this_thread::sleep_for(1ms);
                }
                data.samples.assign(8, saw_pause->load() ? 1 : 0);
                ended->store(true);
                return Result<AudioData>(std::move(data));
            });
        capture.set_paused(true);
        for (int i = 0; i < 5000 && !saw_pause->load(); ++i) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(saw_pause->load());
        EXPECT_FALSE(ended->load());

        test::TempDir dir;
        if (discard) {
            discard_audio_capture(std::move(capture));
            EXPECT_TRUE(dir.list().empty());
        } else {
            auto written = stop_audio_capture(std::move(capture), dir.file(L"a.wav"));
            ASSERT_TRUE(written && *written);
            EXPECT_EQ(file_bytes(dir.file(L"a.wav")).substr(44), std::string(8, '\1'));
        }
        EXPECT_TRUE(ended->load()) << "returns only after the thread has ended";
    }
}

TEST(HresultError, SystemTextOrReadableFallback) {
    struct Case {
        long hr;
        const char* text;
    };
    const Case cases[] = {
        {static_cast<long>(0x88890003), "The audio endpoint does not support this operation (0x88890003)"},
        {static_cast<long>(0x88890008), "The audio format is not supported (0x88890008)"},
        {static_cast<long>(0x8889FFFF), "Unknown error (0x8889FFFF)"},
    };
    for (const auto& c : cases) EXPECT_EQ(hresult_error(c.hr).to_string(), c.text);

    // Codes the system knows get its own wording, with the code in hex.
    const std::string invalid_arg = hresult_error(static_cast<long>(0x80070057)).to_string();
    EXPECT_NE(invalid_arg.find("(0x80070057)"), std::string::npos);
    EXPECT_EQ(invalid_arg.find("Unknown error"), std::string::npos) << invalid_arg;
}

}  // namespace
}  // namespace orv
