// Handing an uploaded link to the user: the clipboard and the browser.
// Both are best effort; a failure is not reported.
#pragma once

#include <cstddef>
#include <string_view>

namespace orv {

// The longest link (in UTF-16 units) that is handed to the shell.
inline constexpr size_t MAX_OPENED_URL_CHARS = 2048;

// True for an absolute http or https address that a browser takes as one
// URL: at most MAX_OPENED_URL_CHARS long, no blank, no double quote and no
// control character. Only such links are handed to the shell, so that a
// path or another scheme sent back by the service is never run and the
// browser's command line gets the link as one argument.
bool is_web_url(std::string_view url);

#ifdef _WIN32
// Puts the text on the clipboard as Unicode text. Another program may hold
// the clipboard open for a moment, so opening it is retried briefly.
void copy_to_clipboard(std::string_view text);

// Opens a web link (is_web_url) in the default browser; other links are
// ignored.
void open_in_browser(std::string_view url);
#endif

}  // namespace orv
