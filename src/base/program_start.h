// What every program of the suite does first, and how one program starts a
// sibling installed beside it. Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Per-monitor DPI awareness v2, so windows and captures work in physical
// pixels on every monitor; a failure changes nothing else.
void make_dpi_aware() noexcept;

// The program's own arguments, without its name.
std::vector<std::wstring> command_line_arguments();

// Starts the program of that file name from the folder of the running
// executable, not waited for, when the file is there. Gives false when it is
// not there or could not be started; callers treat the start as best effort.
bool start_sibling_program(std::wstring_view file_name, const std::vector<std::wstring>& args);

}  // namespace orv
#endif
