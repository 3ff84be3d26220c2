// Sound recorded beside a screen recording: one capture thread per source
// (the mix the computer plays, or the default microphone), kept in memory as
// 48 kHz stereo 32-bit float, and written as a WAV file when the capture ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "base/win_handle.h"
#endif

namespace orv {

// The value is the endpoint query's data-flow value (eRender, eCapture).
enum class AudioSource : uint8_t { System = 0, Mic = 1 };

// What a capture gives back: interleaved little-endian float frames, left
// then right, 8 bytes a frame.
struct AudioData {
    std::vector<uint8_t> samples;
    uint32_t sample_rate = 48000;
    uint16_t channels = 2;
    uint16_t bits_per_sample = 32;
};

inline constexpr size_t WAV_HEADER_SIZE = 44;

// The 44-byte RIFF header for `data_bytes` bytes of samples of the format:
// the plain 16-byte format block (tag 3 for 32-bit float, else 1 for PCM), no
// extension, no further chunk. Byte rate and block align use 32- and 16-bit
// arithmetic, as the fields hold.
std::vector<uint8_t> wav_header(uint32_t data_bytes, uint32_t sample_rate, uint16_t channels,
                                uint16_t bits_per_sample);
// The header for the data's samples.
std::vector<uint8_t> wav_header(const AudioData& data);

#ifdef _WIN32

// The capture thread's join handle; it gives the thread's AudioData, its
// setup error, or "Audio capture thread panicked" when the thread ended by
// an exception.
class AudioThread {
public:
    struct Shared;

    AudioThread() = default;
    AudioThread(UniqueHandleNull handle, std::shared_ptr<Shared> shared);
    explicit AudioThread(AppError start_error);
    AudioThread(AudioThread&&) noexcept = default;
    AudioThread& operator=(AudioThread&&) noexcept = default;
    ~AudioThread();

    // Waits without a time-out for the thread's end.
    Result<AudioData> join();

    // Why no thread could be started; null when it runs (or ran).
    const AppError* start_error() const { return start_error_ ? &*start_error_ : nullptr; }

private:
    UniqueHandleNull handle_;
    std::shared_ptr<Shared> shared_;
    std::optional<AppError> start_error_;
};

// The holder's handle of one capture. The thread holds the other reference to
// each flag. A capture left alone keeps capturing: end it with
// stop_audio_capture or discard_audio_capture.
struct AudioCapture {
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> paused;
    AudioThread thread;

    // While paused the device is still read and what it gives is dropped.
    void set_paused(bool value) const { paused->store(value); }
};

// Starts the capture thread for the source and returns at once; a device that
// cannot be used shows only when the capture is stopped.
AudioCapture start_audio_capture(AudioSource source);

// The thread body: sets up a shared-mode, event-driven stream and reads it
// until `stop` is set. May throw (allocation); the thread start catches that.
Result<AudioData> audio_capture_thread(AudioSource source, const std::atomic<bool>& stop,
                                       const std::atomic<bool>& paused);

// Sets `stop`, joins the thread and writes the WAV file at the path (created,
// or emptied when it exists). Gives true when a file was written, false when
// there are no sample bytes (no file is made), or the thread's or the file's
// error; a setup error leaves an existing file untouched.
Result<bool> stop_audio_capture(AudioCapture capture, const std::wstring& path);

// Ends a capture whose samples are not wanted: sets `stop`, joins, drops them.
void discard_audio_capture(AudioCapture capture);

// Writes the header and then the samples. A failed create gives "Failed to
// create audio WAV file" over the system's error; a failed write gives the
// system's error alone, and the file keeps what was written.
Status write_wav_file(const std::wstring& path, const AudioData& data);

// The thread machinery under start_audio_capture, with the body given: runs
// `body` with the capture's two flags on a new thread. Tests use it to stand
// in for a device.
using AudioThreadBody =
    std::function<Result<AudioData>(const std::atomic<bool>& stop, const std::atomic<bool>& paused)>;
AudioCapture start_audio_capture_with(AudioThreadBody body);

// The system's text for an HRESULT; Core Audio's own codes, which have no
// system text, get a short description. The code follows in hex.
AppError hresult_error(long hr);

#endif  // _WIN32

}  // namespace orv
