#include "strict_json.h"

namespace orv {

std::optional<std::string_view> strict_json_fault(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return "a byte-order mark before the JSON text";
    if (text.find('\0') != std::string_view::npos) return "a NUL byte in the JSON text";
    return std::nullopt;
}

}  // namespace orv
