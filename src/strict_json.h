// The one check every reader of JSON text from outside makes before handing
// it to nlohmann/json, which is lenient in two ways that strict JSON is not:
// it skips a UTF-8 byte-order mark at the start by itself, and it takes a NUL
// byte for the end of the input, so `{"a":1}\0junk` would read as `{"a":1}`.
#pragma once

#include <optional>
#include <string_view>

namespace orv {

// What makes the text unfit for the JSON reader: a byte-order mark at its
// start or a NUL byte anywhere (JSON has none outside a string and none raw
// inside one); nothing when it may be parsed.
std::optional<std::string_view> strict_json_fault(std::string_view text);

}  // namespace orv
