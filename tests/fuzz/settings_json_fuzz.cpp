// The settings reader on arbitrary bytes: no crash, no sanitizer report, and
// whatever it accepts survives the writer and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = orv::parse_settings_json(text);
    if (!settings) return 0;
    const std::string written = orv::write_settings_json(*settings);
    const auto again = orv::parse_settings_json(written);
    if (!again || !(*again == *settings)) std::abort();
    if (orv::write_settings_json(*again) != written) std::abort();
    return 0;
}
