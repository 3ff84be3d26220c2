// Whole-file reads and writes with the system's error as the error value.
// Windows only (wide paths, Win32 calls).
#pragma once

#include <string>
#include <string_view>

#include "app_error.h"

namespace orv {

// True when the file-system entry at the path, links followed, can be
// queried.
bool path_exists(const std::wstring& path);

Result<std::string> read_file(const std::wstring& path);

// Replaces the file in one step: the bytes go to a temporary file in the same
// folder, which then takes the target's place, so a reader never sees half a
// file and a failed write leaves the old contents intact.
Status write_file_atomically(const std::wstring& path, std::string_view bytes);

// Creates the folder and every missing parent; gives false on failure.
bool create_directories(const std::wstring& path);

// Removes a folder with everything in it; failures are ignored.
void remove_directory_tree(const std::wstring& path);

}  // namespace orv
