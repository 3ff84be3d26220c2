// The main program's message boxes. Windows only.
#pragma once

#ifdef _WIN32
#include <string_view>

namespace orv {

// "Orvindale Error" with the error icon and OK, no owner; returns when the
// user closes it.
void show_error_box(std::string_view text);

// Tells the user to enter a key in the settings program first.
void show_setup_message();

// Writes UTF-8 text to the standard error handle, unbuffered (the program is
// a GUI program, so the C runtime's stream may not be connected).
void write_standard_error(std::string_view text);

}  // namespace orv
#endif
