// The test environment's microphone (the null sink's monitor) made to hand
// out its sound as a real one does, every few milliseconds, and a wait for
// the moment a program's capture of it has been fed.
#pragma once

#include <chrono>
#include <string>

namespace orv::test {

// Left alone, the null sink renders its sound in blocks of two seconds when
// no client asks for less, and Wine's capture stream asks for nothing: a
// recording of a second or so then gets no sound at all, or some, by chance.
// While this lives, a listener of its own on the monitor asks for 10 ms (and
// keeps what it hears, which shows when the monitor delivers).
class MicrophoneFeed {
public:
    MicrophoneFeed();  // returns once its listener hears the monitor
    ~MicrophoneFeed();
    MicrophoneFeed(const MicrophoneFeed&) = delete;
    MicrophoneFeed& operator=(const MicrophoneFeed&) = delete;
    bool started() const { return started_; }

    // Waits until a capture stream of the program is open on the monitor and
    // the monitor has delivered `sound` of audio since: the program's capture
    // got it too. The sound server knows the program by the name Wine gives
    // it: its product name, or its file name when it has none.
    bool wait_for_capture(const std::string& program_name, std::chrono::milliseconds sound,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    std::wstring file(const char* extension) const;
    std::string base_;
    bool started_ = false;
};

}  // namespace orv::test
