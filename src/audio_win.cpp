#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <cstdio>
#include <cstring>

#include "audio.h"
#include "base/file_io.h"
#include "base/system_text.h"
#include "base/thread_start.h"

namespace orv {

namespace {

constexpr uint32_t SAMPLE_RATE = 48000;
constexpr uint16_t CHANNELS = 2;
constexpr uint16_t BITS_PER_SAMPLE = 32;
constexpr uint32_t FRAME_BYTES = CHANNELS * BITS_PER_SAMPLE / 8;
constexpr size_t RESULT_RESERVE = 3'840'000;  // ten seconds of the format
constexpr DWORD WAIT_MS = 100;
constexpr int MAX_PACKETS_PER_PASS = 64;

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, spelled out so no GUID library is needed.
constexpr GUID SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

WAVEFORMATEXTENSIBLE stream_format() {
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = CHANNELS;
    format.Format.nSamplesPerSec = SAMPLE_RATE;
    format.Format.nAvgBytesPerSec = SAMPLE_RATE * FRAME_BYTES;
    format.Format.nBlockAlign = FRAME_BYTES;
    format.Format.wBitsPerSample = BITS_PER_SAMPLE;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = BITS_PER_SAMPLE;
    format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = SUBTYPE_IEEE_FLOAT;
    return format;
}

// Core Audio's codes have no text in the system's message table.
const char* core_audio_description(uint32_t code) {
    switch (code) {
        case 0x88890001:
            return "The audio stream has not been initialized";
        case 0x88890002:
            return "The audio stream has already been initialized";
        case 0x88890003:
            return "The audio endpoint does not support this operation";
        case 0x88890004:
            return "The audio device has been removed or disabled";
        case 0x88890005:
            return "The audio stream was not stopped";
        case 0x88890006:
            return "The requested audio buffer is too large";
        case 0x88890007:
            return "An audio buffer operation was out of order";
        case 0x88890008:
            return "The audio format is not supported";
        case 0x88890009:
            return "The audio buffer size is invalid";
        case 0x8889000A:
            return "The audio device is already in use";
        case 0x8889000E:
            return "Exclusive mode is not allowed for this audio device";
        case 0x8889000F:
            return "The audio endpoint could not be created";
        case 0x88890010:
            return "The Windows audio service is not running";
        case 0x88890011:
            return "The audio stream was not initialized for event-driven buffering";
        case 0x88890013:
            return "The audio buffer duration does not equal the periodicity";
        case 0x88890014:
            return "The audio stream has no event handle";
        case 0x88890020:
            return "The audio device period is invalid";
        case 0x88890021:
            return "The audio stream flags are invalid";
        default:
            return nullptr;
    }
}

// Appends one packet to the queue; false when none was ready or the read
// failed (ignored: the capture goes on with what it has).
bool read_packet(IAudioCaptureClient* capture_client, std::vector<uint8_t>& queue) {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    const HRESULT hr = capture_client->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
    if (hr != S_OK) return false;  // failed, or AUDCLNT_S_BUFFER_EMPTY
    const size_t bytes = size_t{frames} * FRAME_BYTES;
    if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) || data == nullptr) {
        // The packet's values are to be ignored: it stands for silence.
        queue.insert(queue.end(), bytes, 0);
    } else {
        queue.insert(queue.end(), data, data + bytes);
    }
    capture_client->ReleaseBuffer(frames);
    return frames > 0;
}

// Every packet that is ready. One packet per wake-up would lose sound for
// good whenever the wake-ups come less often than the engine's packets (Wine
// signals every 15.6 ms at times, for 10 ms packets): the endpoint buffer
// overflows and never drains. The bound only keeps a misbehaving endpoint
// from holding the thread.
void read_ready_packets(IAudioCaptureClient* capture_client, std::vector<uint8_t>& queue) {
    for (int i = 0; i < MAX_PACKETS_PER_PASS && read_packet(capture_client, queue); ++i) {
    }
}

void drain_queue(std::vector<uint8_t>& queue, std::vector<uint8_t>& result, bool paused) {
    if (!paused) result.insert(result.end(), queue.begin(), queue.end());
    queue.clear();
}

AppError failed(const char* context, HRESULT hr) {
    return error_with_cause(context, hresult_error(hr));
}

}  // namespace

AppError hresult_error(long hr) {
    const auto code = static_cast<uint32_t>(hr);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    std::string text = system_message(code);
    // Wine's message table may lack the HRESULT form of a Win32 code.
    if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32) text = system_message(HRESULT_CODE(hr));
    if (text.empty()) {
        const char* described = core_audio_description(code);
        text = described ? described : "Unknown error";
    }
    return AppError(text + " (" + hex + ")");
}

Result<AudioData> audio_capture_thread(AudioSource source, const std::atomic<bool>& stop,
                                       const std::atomic<bool>& paused) {
    // Declared in the order of creation, so they are released in the reverse
    // order: capture client, event, audio client, endpoint, enumerator, COM.
    const ComInit com(COINIT_MULTITHREADED);  // a failure is ignored

    ComPtr<IMMDeviceEnumerator> enumerator;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                  __uuidof(IMMDeviceEnumerator), enumerator.put_void());
    if (FAILED(hr)) return failed("Failed to create DeviceEnumerator", hr);

    ComPtr<IMMDevice> device;
    hr = enumerator->GetDefaultAudioEndpoint(static_cast<EDataFlow>(source), eConsole, device.put());
    if (FAILED(hr)) return failed("No audio device found for selected source", hr);

    ComPtr<IAudioClient> client;
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.put_void());
    if (FAILED(hr)) return failed("Failed to get audio client", hr);

    REFERENCE_TIME default_period = 0;
    REFERENCE_TIME minimum_period = 0;
    hr = client->GetDevicePeriod(&default_period, &minimum_period);
    if (FAILED(hr)) return failed("Failed to get device period", hr);

    // The two conversion flags let the engine turn the endpoint's mix format
    // into the requested one, whatever the device plays or records.
    DWORD flags = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY |
                  AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
    if (source == AudioSource::System) flags |= AUDCLNT_STREAMFLAGS_LOOPBACK;
    WAVEFORMATEXTENSIBLE format = stream_format();
    hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, minimum_period, 0, &format.Format, nullptr);
    if (FAILED(hr)) return failed("Failed to initialize WASAPI client", hr);

    UniqueHandleNull event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!event) return error_with_cause("Failed to get event handle", last_system_error());
    hr = client->SetEventHandle(event.get());
    if (FAILED(hr)) return failed("Failed to get event handle", hr);

    UINT32 buffer_frames = 0;
    hr = client->GetBufferSize(&buffer_frames);
    if (FAILED(hr)) return failed("Failed to get buffer size", hr);

    ComPtr<IAudioCaptureClient> capture_client;
    hr = client->GetService(__uuidof(IAudioCaptureClient), capture_client.put_void());
    if (FAILED(hr)) return failed("Failed to get capture client", hr);

    hr = client->Start();
    if (FAILED(hr)) return failed("Failed to start audio stream", hr);

    std::vector<uint8_t> queue;
    queue.reserve(size_t{100} * FRAME_BYTES * (1024 + 2 * size_t{buffer_frames}));
    std::vector<uint8_t> result;
    result.reserve(RESULT_RESERVE);

    while (!stop.load()) {
        // A time-out or a failed wait counts like a signal: the read follows.
        WaitForSingleObject(event.get(), WAIT_MS);
        read_ready_packets(capture_client.get(), queue);
        drain_queue(queue, result, paused.load());
    }

    client->Stop();  // a failure is ignored
    read_ready_packets(capture_client.get(), queue);
    drain_queue(queue, result, paused.load());

    AudioData data;
    data.samples = std::move(result);
    data.sample_rate = SAMPLE_RATE;
    data.channels = CHANNELS;
    data.bits_per_sample = BITS_PER_SAMPLE;
    return data;
}

// What the thread and its join handle share: the body and its outcome.
struct AudioThread::Shared {
    AudioThreadBody body;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> paused;
    std::unique_ptr<Result<AudioData>> outcome;  // null when the body threw
};

AudioThread::AudioThread(UniqueHandleNull handle, std::shared_ptr<Shared> shared)
    : handle_(std::move(handle)), shared_(std::move(shared)) {}

AudioThread::AudioThread(AppError start_error) : start_error_(std::move(start_error)) {}

AudioThread::~AudioThread() = default;

Result<AudioData> AudioThread::join() {
    if (start_error_) return *start_error_;
    if (!handle_ || !shared_) return AppError("Audio capture thread panicked");
    WaitForSingleObject(handle_.get(), INFINITE);
    handle_.reset();
    const std::unique_ptr<Result<AudioData>> outcome = std::move(shared_->outcome);
    shared_.reset();
    if (!outcome) return AppError("Audio capture thread panicked");
    return std::move(*outcome);
}

namespace {

void run_audio_thread(AudioThread::Shared& shared) noexcept {
    try {
        shared.outcome = std::make_unique<Result<AudioData>>(shared.body(*shared.stop, *shared.paused));
    } catch (...) {
        // The fault's own payload is dropped: the holder sees "panicked".
        shared.outcome.reset();
    }
}

}  // namespace

AudioCapture start_audio_capture_with(AudioThreadBody body) {
    AudioCapture capture;
    capture.stop = std::make_shared<std::atomic<bool>>(false);
    capture.paused = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<AudioThread::Shared>();
    shared->body = std::move(body);
    shared->stop = capture.stop;
    shared->paused = capture.paused;

    // The thread holds its own reference, so the holder may drop its handle.
    auto handle = start_thread([shared] { run_audio_thread(*shared); });
    if (!handle) {
        // No thread: the capture holds the reason, seen when it is stopped
        // like any setup failure, and by a caller that asks at once.
        capture.thread =
            AudioThread(error_with_cause("Failed to start audio capture thread", std::move(handle).error()));
        return capture;
    }
    capture.thread = AudioThread(std::move(*handle), std::move(shared));
    return capture;
}

AudioCapture start_audio_capture(AudioSource source) {
    return start_audio_capture_with([source](const std::atomic<bool>& stop, const std::atomic<bool>& paused) {
        return audio_capture_thread(source, stop, paused);
    });
}

Status write_wav_file(const std::wstring& path, const AudioData& data) {
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return error_with_cause("Failed to create audio WAV file", last_system_error());

    if (Status status = write_all(file.get(), wav_header(data)); !status) return status;
    return write_all(file.get(), data.samples);
}

Result<bool> stop_audio_capture(AudioCapture capture, const std::wstring& path) {
    capture.stop->store(true);
    Result<AudioData> data = capture.thread.join();
    if (!data) return std::move(data).error();
    if (data->samples.empty()) return false;
    if (Status status = write_wav_file(path, *data); !status) return std::move(status).error();
    return true;
}

void discard_audio_capture(AudioCapture capture) {
    capture.stop->store(true);
    (void)capture.thread.join();
}

}  // namespace orv
