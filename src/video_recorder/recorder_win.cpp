#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio.h"
#include "capture.h"
#include "file_io.h"
#include "png.h"
#include "settings.h"
#include "share_link.h"
#include "upload.h"
#include "video_recorder/control_bar.h"
#include "video_recorder/ffmpeg_command.h"
#include "video_recorder/frame_decode.h"
#include "video_recorder/frame_fit.h"
#include "video_recorder/frame_pipeline.h"
#include "video_recorder/gif_encoder.h"
#include "video_recorder/recorder.h"
#include "video_recorder/recorder_globals.h"
#include "video_recorder/recording_options.h"
#include "win_handle.h"
#include "win_util.h"

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD START_DELAY_MS = 50;
constexpr DWORD PAUSE_POLL_MS = 50;

bool read_sound_switch() {
    std::optional<std::string> bytes;
    if (auto exe = executable_path()) {
        if (auto file = read_file(sibling_path(*exe, widen(SOUND_SWITCH_FILE_NAME)))) {
            bytes = std::move(*file);
        }
    }
    return sound_switch_on(bytes);
}

DWORD WINAPI control_bar_entry(LPVOID param) noexcept {
    auto packed = reinterpret_cast<uintptr_t>(param);
    control_bar_thread(static_cast<int32_t>(static_cast<uint32_t>(packed >> 32)),
                       static_cast<int32_t>(static_cast<uint32_t>(packed)));
    return 0;
}

UniqueHandleNull start_control_bar(int32_t x, int32_t y) {
    uintptr_t packed = (uintptr_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y);
    return UniqueHandleNull(
        CreateThread(nullptr, 0, control_bar_entry, reinterpret_cast<LPVOID>(packed), 0, nullptr));
}

std::wstring temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::optional<uint64_t> file_size(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// A plain write: the folder is the recording's own, nobody reads a frame
// file before ffmpeg runs.
Status write_whole_file(const std::wstring& path, std::span<const uint8_t> bytes) {
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_system_error();
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
            return last_system_error();
        }
        done += written;
    }
    return {};
}

// What the workers keep of each frame: nothing once its frame file is
// written; its PNG bytes when the file could not be written, so that the
// GIF route, which needs no folder, still has every frame.
struct FrameStore {
    std::wstring folder;
    std::mutex mutex;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> unsaved;
};

struct Recording {
    std::optional<AudioCapture> system, mic;
};

void set_audio_paused(Recording& rec, bool paused) {
    if (rec.system) rec.system->set_paused(paused);
    if (rec.mic) rec.mic->set_paused(paused);
}

// The frame loop: runs until a limit, Stop, Escape or Enter.
void run_frame_loop(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t interval_ms, uint64_t cap,
                    Recording& rec, FramePipeline& frames) {
    Clock::time_point reference = Clock::now();
    Clock::duration counted{0};
    uint32_t last_stored = 0;
    bool last_paused = false;
    for (;;) {
        if (std::chrono::duration_cast<std::chrono::seconds>(counted).count() >= MAX_RECORDING_SECS ||
            frames.count() >= cap || STOP_RECORDING.load()) {
            break;
        }
        // The keys count in whatever window has the focus.
        if ((GetAsyncKeyState(VK_ESCAPE) & 0x8000) || (GetAsyncKeyState(VK_RETURN) & 0x8000)) {
            request_stop_recording();
            break;
        }
        bool paused = RECORDING_PAUSED.load();
        if (paused != last_paused) {
            set_audio_paused(rec, paused);
            request_control_bar_repaint();
            last_paused = paused;
        }
        if (paused) {
            reference = Clock::now();
            Sleep(PAUSE_POLL_MS);
            continue;
        }
        Clock::time_point now = Clock::now();
        if (now > reference) counted += now - reference;
        uint64_t whole = std::chrono::duration_cast<std::chrono::seconds>(counted).count();
        uint32_t remaining =
            whole >= MAX_RECORDING_SECS ? 0 : MAX_RECORDING_SECS - static_cast<uint32_t>(whole);
        if (remaining != last_stored) {
            REMAINING_SECS.store(remaining);
            request_control_bar_repaint();
            last_stored = remaining;
        }
        Clock::time_point frame_start = Clock::now();
        // Into storage a finished frame left; fitting and compressing happen
        // on the workers.
        RgbaBuffer frame;
        frame.pixels = frames.take_buffer();
        if (capture_region_into(x, y, width, height, frame)) {
            frames.push(std::move(frame));
        } else {
            frames.give_back(std::move(frame.pixels));
        }
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - frame_start);
        if (spent.count() < static_cast<int64_t>(interval_ms)) {
            Sleep(static_cast<DWORD>(interval_ms - spent.count()));
        }
        reference = now;
    }
}

// Ends one audio capture as the sound switch says; true when its WAV file
// was written.
bool end_audio(std::optional<AudioCapture>& capture, bool sound_on, const std::wstring& path) {
    if (!capture) return false;
    AudioCapture taken = std::move(*capture);
    capture.reset();
    if (!sound_on) {
        discard_audio_capture(std::move(taken));
        return false;
    }
    auto written = stop_audio_capture(std::move(taken), path);
    return written && *written;
}

std::optional<std::wstring> usable_track(bool written, const std::wstring& path) {
    if (!written) return std::nullopt;
    auto size = file_size(path);
    if (!size || !wav_is_usable(*size)) return std::nullopt;
    return path;
}

Result<std::vector<uint8_t>> frame_png(FrameStore& store, uint64_t index) {
    {
        std::lock_guard lock(store.mutex);
        for (auto& [i, bytes] : store.unsaved) {
            if (i == index) return std::move(bytes);
        }
    }
    auto bytes = read_file(folder_file(store.folder, frame_file_name(index)));
    if (!bytes) return std::move(bytes).error();
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

Result<std::vector<uint8_t>> make_gif(FrameStore& store, uint64_t count, uint32_t interval_ms) {
    GifEncoder encoder;
    if (Status s = encoder.set_repeat_forever(); !s) {
        return error_with_cause("Failed to set GIF repeat", std::move(s).error());
    }
    // Quantising is the slow step: a batch of frames at a time on several
    // threads, written in capture order.
    const unsigned threads = FramePipeline::default_workers() + 1;
    for (uint64_t start = 0; start < count; start += threads) {
        const uint64_t n = std::min<uint64_t>(threads, count - start);
        std::vector<std::optional<Result<QuantizedFrame>>> batch(n);
        std::vector<std::thread> workers;
        for (uint64_t k = 0; k < n; ++k) {
            const auto quantize = [&, k]() noexcept {
                try {
                    auto png = frame_png(store, start + k);
                    if (!png) {
                        batch[k].emplace(std::move(png).error());
                        return;
                    }
                    auto frame = decode_frame_png(*png);
                    if (!frame) {
                        batch[k].emplace(std::move(frame).error());
                        return;
                    }
                    batch[k].emplace(quantize_frame(frame->width, frame->height, frame->pixels));
                } catch (...) {
                    batch[k].emplace(AppError("Out of memory"));
                }
            };
            // A thread that cannot be started must not end the process (a
            // joinable thread left behind by the exception would): its frame
            // is quantised here instead.
            try {
                workers.emplace_back(quantize);
            } catch (...) {
                quantize();
            }
        }
        for (auto& w : workers) w.join();
        for (auto& result : batch) {
            if (!*result) return error_with_cause("Failed to encode GIF frame", std::move(*result).error());
            if (Status s = encoder.write_frame(**result, interval_ms); !s) {
                return error_with_cause("Failed to encode GIF frame", std::move(s).error());
            }
        }
    }
    return encoder.finish();
}

struct Output {
    std::vector<uint8_t> bytes;
    UploadFormat format;
};

Result<Output> make_output(FrameStore& store, const FramePipeline& frames, uint32_t rate,
                           uint32_t interval_ms, bool sys_written, bool mic_written) {
    if (auto ffmpeg = find_ffmpeg()) {
        if (frames.first_error()) {
            return error_with_cause("Failed to save frame image", *frames.first_error());
        }
        FfmpegJob job;
        job.frames_folder = store.folder;
        job.fps = rate;
        job.system_track = usable_track(sys_written, folder_file(store.folder, L"sys.wav"));
        job.mic_track = usable_track(mic_written, folder_file(store.folder, L"mic.wav"));
        job.output = folder_file(store.folder, L"output.mp4");
        if (Status s = run_ffmpeg(*ffmpeg, job); !s) return std::move(s).error();
        auto mp4 = read_file(job.output);
        if (!mp4) return error_with_cause("Failed to read output mp4", std::move(mp4).error());
        return Output{std::vector<uint8_t>(mp4->begin(), mp4->end()), UploadFormat::Mp4};
    }
    auto gif = make_gif(store, frames.count(), interval_ms);
    if (!gif) return std::move(gif).error();
    return Output{std::move(*gif), UploadFormat::Gif};
}

}  // namespace

Status record_video(int32_t x, int32_t y, int32_t width, int32_t height, const Config& config) {
    Sleep(START_DELAY_MS);
    const AppSettings settings = load_settings();
    SOUND_ON.exchange(read_sound_switch());
    STOP_RECORDING.exchange(false);
    RECORDING_PAUSED.exchange(false);
    REMAINING_SECS.exchange(MAX_RECORDING_SECS);
    // Never joined: the bar ends by itself once STOP_RECORDING is set.
    UniqueHandleNull bar = start_control_bar(x, y);

    Recording rec;
    if (settings.video.record_system_audio) rec.system = start_audio_capture(AudioSource::System);
    if (settings.video.record_mic_audio) rec.mic = start_audio_capture(AudioSource::Mic);

    const FrameSize max = max_frame_size(settings.video.max_resolution);
    const uint32_t rate = frame_rate(settings.video.max_fps);
    const uint32_t interval_ms = frame_interval_ms(rate);
    const uint64_t cap = frame_cap(rate, MAX_RECORDING_SECS);

    // The folder is made before the loop: the workers write each frame's
    // file into it as soon as the frame is captured, so no more than a few
    // raw frames are ever held. A failure is ignored here (the WAV and frame
    // files then fail).
    FrameStore store;
    store.folder = temp_folder() + recording_folder_name(GetCurrentProcessId());
    create_directories(store.folder);

    const unsigned workers = FramePipeline::default_workers();
    // Each worker keeps its encoder and its fitted-frame buffer from one
    // frame to the next.
    FramePipeline frames(workers, size_t{workers} * 2, [&]() -> FramePipeline::Work {
        auto encoder = std::make_shared<FramePngEncoder>();
        auto fitted = std::make_shared<std::vector<uint8_t>>();
        return [&, encoder, fitted](uint64_t index, RgbaBuffer& raw) -> Status {
            FitPlan plan = plan_fit(raw.width, raw.height, max);
            std::span<const uint8_t> pixels = raw.pixels;
            if (plan.kind != FitKind::Unchanged) {
                apply_fit(raw.width, raw.height, raw.pixels, plan, *fitted);
                pixels = *fitted;
            }
            auto png = encoder->encode(plan.size.width, plan.size.height, pixels);
            if (!png) return std::move(png).error();
            Status saved = write_whole_file(folder_file(store.folder, frame_file_name(index)), *png);
            if (!saved) {
                std::lock_guard lock(store.mutex);
                store.unsaved.emplace_back(index, std::vector<uint8_t>(png->begin(), png->end()));
            }
            return saved;
        };
    });

    run_frame_loop(x, y, width, height, interval_ms, cap, rec, frames);

    // Ending: the bar closes, and the sound switch is read once.
    request_stop_recording();
    const bool sound_on = SOUND_ON.load();
    create_directories(store.folder);
    const bool sys_written = end_audio(rec.system, sound_on, folder_file(store.folder, L"sys.wav"));
    const bool mic_written = end_audio(rec.mic, sound_on, folder_file(store.folder, L"mic.wav"));
    frames.finish();

    if (frames.count() == 0) {
        remove_directory_tree(store.folder);
        return {};
    }
    auto output = make_output(store, frames, rate, interval_ms, sys_written, mic_written);
    remove_directory_tree(store.folder);
    if (!output) return std::move(output).error();

    auto url = upload_media(output->bytes, output->format, config);
    if (!url) return std::move(url).error();
    if (settings.general.copy_to_clipboard) copy_to_clipboard(*url);
    if (settings.general.open_browser) open_in_browser(*url);
    return {};
}

}  // namespace orv
