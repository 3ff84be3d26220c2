/*
 * Defines the recorder's shared flags with the values they hold before the first recording;
 * record_region resets four of them at each start.
 */
#include "video_recorder/recorder_state.h"

namespace orv {

std::atomic<bool> STOP_RECORDING{false};
std::atomic<bool> RECORDING_PAUSED{false};
std::atomic<bool> SOUND_ON{true};
std::atomic<uint32_t> REMAINING_SECS{MAX_RECORDING_SECS};
std::atomic<void*> CONTROL_BAR_HWND{nullptr};
std::atomic<uint32_t> CONTROL_BAR_HOVER{0};

bool flip_flag(std::atomic<bool>& flag) {
    const bool next = !flag.load();
    flag.exchange(next);
    return next;
}

}  // namespace orv
