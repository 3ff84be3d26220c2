// The suite's shared data folder: "Orvindale" in the user's application
// data folder. Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace orv {

// The folder, created when missing (failure ignored).
std::wstring data_dir();

// Path of a file in the data folder. A settings.json or config.toml missing
// there is first copied from the program's own folder when one lies there.
std::wstring data_file_path(std::wstring_view name);

}  // namespace orv
#endif
