// Text rules shared by every module: UTF-8 checks and conversions, the
// Unicode white-space trim and the quoted form of paths in messages. No
// platform calls, so it builds natively for the sanitizer tests.
#pragma once

#include <string>
#include <string_view>

namespace orv {

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8 leniently: each invalid sequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// UTF-8 to UTF-16; characters beyond U+FFFF become surrogate pairs and
// invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// Removes Unicode White_Space characters from both ends of UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

// A path as messages show it: between double quotes, every backslash
// written twice.
std::string quote_path(std::string_view path);

}  // namespace orv
