/*
 * Combines the system's temporary folder with the current process id, or passes on the failed
 * lookup as the cause.
 */
#include <windows.h>

#include "base/file_io.h"
#include "video_recorder/recording_folder.h"

namespace orv {

Result<RecordingFolder> this_process_recording_folder() {
    auto temp = temp_folder();
    if (!temp) return error_with_cause("Failed to find the temporary folder", std::move(temp).error());
    return recording_folder_in(*temp, GetCurrentProcessId());
}

}  // namespace orv
