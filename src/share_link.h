// Handing an uploaded link to the user: the clipboard and the browser.
// Both are best effort; a failure is not reported.
#pragma once

#include <string_view>

namespace orv {

// True for an absolute http or https address without control characters:
// the only links the shell is asked to open, so that a path or another
// scheme sent back by the service is never run.
bool is_web_url(std::string_view url);

#ifdef _WIN32
// Puts the text on the clipboard as Unicode text. Another program may hold
// the clipboard open for a moment, so opening it is retried briefly.
void copy_to_clipboard(std::string_view text);

// Opens a web link in the default browser; other links are ignored.
void open_in_browser(std::string_view url);
#endif

}  // namespace orv
