#include "share_link.h"

#include <cctype>

#include "base/text.h"

namespace orv {

bool is_web_url(std::string_view url) {
    const auto starts_with_nocase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    size_t rest;
    if (starts_with_nocase("https://")) {
        rest = 8;
    } else if (starts_with_nocase("http://")) {
        rest = 7;
    } else {
        return false;
    }
    if (url.size() == rest || url[rest] == '/') return false;  // no host
    // The shell splices the link into a quoted browser command line: a
    // double quote would end it early and add arguments, a blank would split
    // it, and a very long one has overrun the shell's own buffers.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '"') return false;
    }
    return utf8_to_utf16(url).size() <= MAX_OPENED_URL_CHARS;
}

}  // namespace orv
