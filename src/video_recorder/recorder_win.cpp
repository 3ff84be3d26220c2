#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio.h"
#include "base/file_io.h"
#include "base/system_text.h"
#include "base/thread_start.h"
#include "base/win_handle.h"
#include "capture.h"
#include "gif/frame_decode.h"
#include "gif/gif_encoder.h"
#include "png/png.h"
#include "settings.h"
#include "share_link.h"
#include "upload.h"
#include "video_recorder/control_bar.h"
#include "video_recorder/ffmpeg_command.h"
#include "video_recorder/frame_fit.h"
#include "video_recorder/frame_pipeline.h"
#include "video_recorder/ordered_work.h"
#include "video_recorder/recorder.h"
#include "video_recorder/recorder_state.h"
#include "video_recorder/recording_folder.h"
#include "video_recorder/recording_options.h"
#include "video_recorder/sound_switch.h"

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD START_DELAY_MS = 50;
constexpr DWORD PAUSE_POLL_MS = 50;

// What the workers keep of each frame: nothing once its frame file is
// written; its PNG bytes when the file could not be written, so that the
// GIF route, which needs no folder, still has every frame.
struct FrameStore {
    RecordingFolder folder;
    // Guards unsaved, which several workers may append to at once; the entries are in order of
    // completion, not of capture.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> unsaved;
};

struct AudioCaptures {
    std::optional<AudioCapture> system, mic;
};

// What a recording holds until it ends, let go on every way out of
// record_region, an exception included: the bar is told to close, the audio
// captures still held are stopped and joined, and the recording folder is
// removed. A capture left alone would go on capturing, and a folder left
// behind would hand its frames to a later process with the same id.
class RecordingScope {
public:
    explicit RecordingScope(std::wstring folder) : folder_(std::move(folder)) {}
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;
    ~RecordingScope() {
        request_stop_recording();
        for (auto* capture : {&audio.system, &audio.mic}) {
            if (!*capture) continue;
            try {
                discard_audio_capture(std::move(**capture));
            } catch (...) {
                // The stop flag is set before anything can throw; the thread ends.
            }
            capture->reset();
        }
        remove_folder();
    }

    // The folder emptied of whatever an earlier process with this id left.
    void make_empty_folder() const {
        remove_directory_tree(folder_);
        create_directories(folder_);
    }
    void remove_folder() noexcept {
        if (folder_.empty()) return;
        try {
            remove_directory_tree(folder_);
        } catch (...) {
        }
        folder_.clear();
    }

    AudioCaptures audio;

private:
    std::wstring folder_;
};

// Why a capture of the recording has no thread; null when every one runs.
const AppError* audio_start_error(const AudioCaptures& rec) {
    for (const auto* capture : {&rec.system, &rec.mic}) {
        if (*capture && (*capture)->thread.start_error()) return (*capture)->thread.start_error();
    }
    return nullptr;
}

void set_audio_paused(AudioCaptures& rec, bool paused) {
    if (rec.system) rec.system->set_paused(paused);
    if (rec.mic) rec.mic->set_paused(paused);
}

// The frame loop: runs until a limit, Stop, Escape or Enter.
void run_frame_loop(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t interval_ms, uint64_t cap,
                    AudioCaptures& rec, FramePipeline& frames) {
    // Every frame is this one size, so its DCs and bitmap are made once.
    RegionCapture capture(width, height);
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
        if (capture.capture_into(x, y, frame)) {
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

// Turns a missing, unreadable or too short WAV into no track, so that the MP4 is made without it
// instead of failing: 500 bytes give nothing, 501 give the path.
std::optional<std::wstring> usable_track(bool written, const std::wstring& path) {
    if (!written) return std::nullopt;
    auto size = file_size(path);
    if (!size || !wav_is_usable(*size)) return std::nullopt;
    return path;
}

// A frame's pixels: from the bytes kept for it when its file could not be
// written, or else decoded straight from its file. Either is let go before
// the caller quantises.
Result<RgbaBuffer> frame_pixels(FrameStore& store, uint64_t index) {
    std::optional<std::vector<uint8_t>> kept;
    {
        std::lock_guard lock(store.mutex);
        for (auto& [i, bytes] : store.unsaved) {
            if (i == index) {
                kept = std::move(bytes);
                break;
            }
        }
    }
    if (kept) return decode_frame_png(*kept);
    auto file = read_file(store.folder.frame(index));
    if (!file) return std::move(file).error();
    return decode_frame_png(std::span(reinterpret_cast<const uint8_t*>(file->data()), file->size()));
}

// Room for the whole GIF once the first frames show how large a frame
// comes out, with an eighth more for frames that compress worse. Only
// untouched room: a block that cannot be had leaves the encoder growing as
// it goes.
void reserve_gif(GifEncoder& encoder, uint64_t written, uint64_t count) {
    const uint64_t estimate = encoder.size() / written * count;
    try {
        encoder.reserve(static_cast<size_t>(estimate + estimate / 8));
    } catch (...) {
    }
}

// Reading a frame in holds its file, the decoder's buffers and the pixels
// at once, about twice what the frame holds while it is quantised. Only a
// few threads read at a time, so their peaks do not fall together when the
// threads start in step. A mutex and a condition variable rather than
// std::counting_semaphore, whose libstdc++ form here can miss a wake-up and
// leave threads asleep while counts are free.
class FrameReadSlots {
public:
    explicit FrameReadSlots(unsigned slots) : free_(slots) {}
    class Hold {
    public:
        explicit Hold(FrameReadSlots& slots) : slots_(slots) {
            std::unique_lock lock(slots_.mutex_);
            slots_.freed_.wait(lock, [&] { return slots_.free_ > 0; });
            --slots_.free_;
        }
        ~Hold() {
            {
                std::lock_guard lock(slots_.mutex_);
                ++slots_.free_;
            }
            slots_.freed_.notify_one();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        FrameReadSlots& slots_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned free_;
};

Result<std::vector<uint8_t>> make_gif(FrameStore& store, uint64_t count, uint32_t interval_ms) {
    GifEncoder encoder;
    if (Status s = encoder.set_repeat_forever(); !s) {
        return error_with_cause("Failed to set GIF repeat", std::move(s).error());
    }
    // Quantising is the slow step: several threads at once, each on the
    // next frame as soon as it is free, the frames written in capture order.
    // Frames taken and not yet written are bounded to two more than the
    // threads: room for a frame that takes longer than the next ones.
    const unsigned threads = FramePipeline::default_workers() + 1;
    FrameReadSlots reading(2);
    Status written = run_in_order<QuantizedFrame>(
        count, threads, size_t{threads} + 2,
        [&](uint64_t index) -> Result<QuantizedFrame> {
            auto frame = [&] {
                FrameReadSlots::Hold hold(reading);
                return frame_pixels(store, index);
            }();
            if (!frame) return std::move(frame).error();
            return quantize_frame(frame->width, frame->height, frame->pixels);
        },
        [&](uint64_t index, QuantizedFrame&& frame) -> Status {
            if (Status s = encoder.write_frame(frame, interval_ms); !s) return s;
            if (index + 1 == threads && index + 1 < count) reserve_gif(encoder, index + 1, count);
            return {};
        });
    if (!written) return error_with_cause("Failed to encode GIF frame", std::move(written).error());
    return encoder.finish();
}

struct Output {
    std::vector<uint8_t> bytes;
    UploadFormat format;
};

Result<Output> make_output(FrameStore& store, const FramePipeline& frames, uint32_t rate,
                           uint32_t interval_ms, bool sys_written, bool mic_written,
                           const std::optional<std::wstring>& first_ffmpeg_candidate) {
    if (auto ffmpeg = find_ffmpeg(first_ffmpeg_candidate)) {
        if (frames.first_error()) {
            return error_with_cause("Failed to save frame image", *frames.first_error());
        }
        FfmpegJob job;
        job.frames_folder = store.folder.path;
        job.fps = rate;
        job.system_track = usable_track(sys_written, store.folder.system_track);
        job.mic_track = usable_track(mic_written, store.folder.mic_track);
        job.output = store.folder.output;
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

Status record_region(const RecordingRequest& request) {
    const int32_t x = request.x, y = request.y, width = request.width, height = request.height;
    Sleep(START_DELAY_MS);
    const AppSettings settings = request.settings ? *request.settings : load_settings();
    // Found before anything starts: without it there is nowhere to put the
    // frames.
    auto folder = this_process_recording_folder();
    if (!folder) return std::move(folder).error();
    SOUND_ON.exchange(read_sound_switch_file(request.sound_switch_path));
    STOP_RECORDING.exchange(false);
    RECORDING_PAUSED.exchange(false);
    REMAINING_SECS.exchange(MAX_RECORDING_SECS);
    // From here on every way out closes the bar, ends the audio and removes
    // the folder.
    RecordingScope scope(folder->path);
    // Never joined: the bar ends by itself once STOP_RECORDING is set.
    auto bar = start_thread([body = request.control_bar, x, y] {
        if (body) body(x, y);
    });
    if (!bar) return error_with_cause("Failed to start the control bar thread", std::move(bar).error());

    AudioCaptures& rec = scope.audio;
    if (settings.video.record_system_audio) rec.system = start_audio_capture(AudioSource::System);
    if (settings.video.record_mic_audio) rec.mic = start_audio_capture(AudioSource::Mic);
    if (const AppError* error = audio_start_error(rec)) return *error;

    const FrameSize max = max_frame_size(settings.video.max_resolution);
    const uint32_t rate = frame_rate(settings.video.max_fps);
    const uint32_t interval_ms = frame_interval_ms(rate);
    const uint64_t cap = frame_cap(rate, MAX_RECORDING_SECS);

    // The folder is made before the loop: the workers write each frame's
    // file into it as soon as the frame is captured, so no more than a few
    // raw frames are ever held. A failure is ignored here (the WAV and frame
    // files then fail).
    FrameStore store;
    store.folder = std::move(*folder);
    scope.make_empty_folder();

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
            Status saved = write_whole_file(store.folder.frame(index), *png);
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
    create_directories(store.folder.path);
    const bool sys_written = end_audio(rec.system, sound_on, store.folder.system_track);
    const bool mic_written = end_audio(rec.mic, sound_on, store.folder.mic_track);
    frames.finish();

    if (frames.count() == 0) return {};
    auto output = make_output(store, frames, rate, interval_ms, sys_written, mic_written,
                              request.first_ffmpeg_candidate);
    // Before the upload, which can take long.
    scope.remove_folder();
    if (!output) return std::move(output).error();

    auto url = upload_media(output->bytes, output->format, request.config);
    if (!url) return std::move(url).error();
    if (settings.general.copy_to_clipboard) copy_to_clipboard(*url);
    if (settings.general.open_browser) open_in_browser(*url);
    return {};
}

Status record_video(int32_t x, int32_t y, int32_t width, int32_t height, const Config& config) {
    RecordingRequest request;
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    request.sound_switch_path = sound_switch_beside_executable();
    request.control_bar = control_bar_thread;
    request.config = config;
    return record_region(request);
}

}  // namespace orv
