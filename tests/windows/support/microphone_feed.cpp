/*
 * Runs a parec listener on the sink's monitor through a Unix shell and uses the growth of its raw
 * file as a clock for delivered sound. The constructor starts the job and waits for its first
 * bytes, wait_for_capture measures against the same file, and the destructor stops the job and
 * removes its files.
 */
#include "support/microphone_feed.h"

#include <windows.h>

#include "base/file_io.h"
#include "support/input.h"
#include "support/recorder_support.h"
#include "support/test_env.h"

namespace orv::test {

namespace {

// What the listener records: the sink's own format, so nothing is converted.
constexpr uint64_t LISTENER_BYTES_PER_SECOND = 48000 * 2 * 2;

}  // namespace

MicrophoneFeed::MicrophoneFeed() {
    base_ = unix_job_prefix("mic-feed");
    if (base_.empty()) return;
    // The listener ends when the stop file appears (or after five minutes).
    started_ = start_unix_shell(
        "parec -d test_sink.monitor --raw --format=s16le --rate=48000 --channels=2 "
        "--latency-msec=10 > " +
        base_ + ".raw & echo $! > " + base_ + ".pid; for i in $(seq 3000); do [ -e " + base_ +
        ".stop ] && break; sleep 0.1; done; kill $(cat " + base_ + ".pid); touch " + base_ + ".done");
    if (started_) {
        // Launching the shell proves nothing about parec, so started_ also needs bytes in the raw
        // file within 15 seconds.
        started_ = wait_until(
            [&] {
                const auto size = file_size(file(".raw"));
                return size && *size > 0;
            },
            std::chrono::seconds(15));
    }
}

MicrophoneFeed::~MicrophoneFeed() {
    if (base_.empty()) return;
    // The job has to see .stop and touch .done before those files are deleted.
    stop_unix_job(base_);
    for (const char* extension : {".raw", ".pid", ".stop", ".done"}) DeleteFileW(file(extension).c_str());
}

std::wstring MicrophoneFeed::file(const char* extension) const {
    return windows_path_of_unix(base_ + extension);
}

bool MicrophoneFeed::wait_for_capture(const std::string& program_name, std::chrono::milliseconds sound,
                                      std::chrono::milliseconds timeout) const {
    if (!started_) return false;
    const std::string owner = "application.name = \"" + program_name + "\"";
    const bool open = wait_until(
        [&] {
            const auto streams = run_unix_script("pactl list source-outputs", 10000);
            return streams && streams->find(owner) != std::string::npos;
        },
        timeout);
    if (!open) return false;
    // The monitor hands each block to every stream on it at once.
    const uint64_t from = file_size(file(".raw")).value_or(0);
    // At 192000 bytes a second, 500 ms of sound means 96000 more bytes. The base size is read only
    // after the stream is seen open, so earlier sound doesn't count.
    const uint64_t wanted = from + LISTENER_BYTES_PER_SECOND * sound.count() / 1000;
    return wait_until([&] { return file_size(file(".raw")).value_or(0) >= wanted; }, timeout);
}

}  // namespace orv::test
