// Whole-file reads and writes with the system's error as the error value.
// Windows only (wide paths, Win32 calls).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/app_error.h"

namespace orv {

// True when the file-system entry at the path, links followed, can be
// queried.
bool path_exists(const std::wstring& path);

// The file's bytes; with `max_bytes`, at most that many from its start.
Result<std::string> read_file(const std::wstring& path, size_t max_bytes = SIZE_MAX);

// Replaces the file in one step: the bytes go to a temporary file in the same
// folder, which then takes the target's place, so a reader never sees half a
// file and a failed write leaves the old contents intact.
Status write_file_atomically(const std::wstring& path, std::string_view bytes);

// A plain write that creates or replaces the file, for files nobody reads
// while they are written (a recording's own folder).
Status write_whole_file(const std::wstring& path, std::span<const uint8_t> bytes);

// Writes all the bytes to an open file (a HANDLE), in pieces that fit
// WriteFile's 32-bit count.
Status write_all(void* file, std::span<const uint8_t> bytes);

// The size of the file at the path, or nothing when it cannot be queried.
std::optional<uint64_t> file_size(const std::wstring& path);

// The system's temporary folder, ending in a backslash. An error when the
// system cannot give it or it does not fit in MAX_PATH: callers must not
// fall back to a relative path, which would land in the current folder.
Result<std::wstring> temp_folder();

// Creates the folder and every missing parent; gives false on failure.
bool create_directories(const std::wstring& path);

// Removes a folder with everything in it; failures are ignored.
void remove_directory_tree(const std::wstring& path);

}  // namespace orv
