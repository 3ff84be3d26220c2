#include "share_link.h"

#include <cctype>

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
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F || c == ' ') return false;
    }
    return true;
}

}  // namespace orv
