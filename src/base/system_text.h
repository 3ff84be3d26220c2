// The texts the library gets from Windows or hands to it: UTF-16
// conversion, the system's error text, the running executable's own path
// and environment variables. Windows only; the portable path joining is in
// base/path.h.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/path.h"  // the paths executable_path gives are joined with these

namespace orv {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's own text for an error code, without the line end and final
// full stop; empty when the system has none.
std::string system_message(DWORD code);
// The system's text for an error code, as "<text> (os error <code>)".
std::string system_error_text(DWORD code);
AppError system_error(DWORD code);
AppError last_system_error();

// Full path of the running executable, or nothing when it cannot be found.
std::optional<std::wstring> executable_path();

// The value of an environment variable when it is set and valid Unicode
// text (no unpaired surrogate); a variable set to the empty text gives the
// empty text.
std::optional<std::wstring> environment_text(const wchar_t* name);

}  // namespace orv
