// The config reader on arbitrary bytes (no crash, no sanitizer report), and
// the writer on arbitrary values: every valid UTF-8 value written reads back
// exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = orv::parse_config_toml(text);
    if (parsed) {
        const auto again = orv::parse_config_toml(orv::write_config_toml(*parsed));
        if (!again || !(*again == *parsed)) std::abort();
    }
    // The input split at its first NUL byte: two values for the writer.
    if (!orv::is_valid_utf8(text)) return 0;
    const size_t split = text.find('\0');
    const orv::Config config{std::string(text.substr(0, split)), split == std::string_view::npos
                                                                     ? std::string()
                                                                     : std::string(text.substr(split + 1))};
    const auto back = orv::parse_config_toml(orv::write_config_toml(config));
    if (!back || !(*back == config)) std::abort();
    return 0;
}
