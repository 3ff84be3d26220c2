// Reading and clearing the clipboard from a test, as another program would.
#pragma once

#include <string>

namespace orv::test {

// The clipboard's Unicode text as UTF-8; empty when there is none or the
// clipboard cannot be opened.
std::string read_clipboard_text();

void clear_clipboard();

}  // namespace orv::test
