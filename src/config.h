// The service configuration, stored as config.toml in the data folder: the
// record, its defaults, the TOML reader and writer, and the rule for a
// configuration nobody has filled in yet.
#pragma once

#include <string>
#include <string_view>

#include "base/app_error.h"
#include "version.h"

namespace orv {

// A key equal to this means nobody has entered a key yet.
inline constexpr std::string_view API_KEY_PLACEHOLDER = "your-api-key-here";
inline constexpr std::string_view DEFAULT_API_ENDPOINT = ORVINDALE_DEFAULT_API_ENDPOINT;

struct Config {
    std::string api_endpoint;
    std::string api_key;

    friend bool operator==(const Config&, const Config&) = default;
};

// The default endpoint with an empty key.
Config default_config();

// False when the key, trimmed of Unicode white space, is empty or is the
// placeholder.
bool is_configured(const Config& config);

// The largest config.toml the reader takes; real files are two short lines.
inline constexpr size_t MAX_CONFIG_FILE_BYTES = size_t{1} << 20;

// Accepts any TOML document in which both keys are strings; other keys are
// ignored.
Result<Config> parse_config_toml(std::string_view text);

// Two lines, `api_endpoint = ...` and `api_key = ...`, each string in the
// simplest TOML form that holds it.
std::string write_config_toml(const Config& config);

#ifdef _WIN32
// Path of config.toml in the data folder (seeded from the program's own
// folder when missing there).
std::wstring config_path();

// A missing file gives the default configuration, which is written.
Result<Config> load_config();

Status save_config(const Config& config);

// The configuration, or the default one when it does not load (not shown).
Config load_config_or_default();
#endif

}  // namespace orv
