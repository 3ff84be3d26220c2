// Message boxes and standard error, the two ways a windowed program of the
// suite reports to the user. Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace orv {

// An error box under the program's own title: the error icon and OK, no
// owner. Returns when the user closes it.
void show_error_box(std::wstring_view title, std::string_view text);

// A box with the given MessageBoxW flags and no owner; gives the button the
// user pressed (IDOK, IDYES, ...), or 0 when it could not be shown.
int show_message_box(std::wstring_view title, std::wstring_view text, unsigned flags);

// The text of the exception being handled, for the report of one that
// escaped: "out of memory" for an allocation failure, the exception's own
// text otherwise. Call it only inside a catch block.
std::string escaped_exception_text() noexcept;

// Inside a catch block: shows the exception being handled in an error box,
// its text after `prefix`. Shows nothing when not even the box can be made.
void show_escaped_exception(std::wstring_view title, std::string_view prefix) noexcept;

// Writes UTF-8 text to the standard error handle, unbuffered (the programs
// are GUI programs, so the C runtime's stream may not be connected).
void write_standard_error(std::string_view text);

}  // namespace orv
#endif
