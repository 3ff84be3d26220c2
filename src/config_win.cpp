/*
 * Loads and saves the configuration through the path that config_path resolves in the data folder.
 * Reading checks the bytes and hands them to parse_config_toml, while saving sends the output of
 * write_config_toml to an atomic file write. Failures gain a message that names the path, except
 * parse errors, which pass through unchanged.
 */
#include <windows.h>

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/text.h"
#include "config.h"
#include "data_dir.h"

namespace orv {

std::wstring config_path() {
    return data_file_path(L"config.toml");
}

Result<Config> load_config() {
    const std::wstring path = config_path();
    // Tested after config_path, which may just have copied a seed here, so a seeded file is loaded
    // rather than replaced by defaults.
    if (!path_exists(path)) {
        Config defaults = default_config();
        (void)save_config(defaults);
        return defaults;
    }
    const std::string read_message = "Failed to read config file at " + quote_path(narrow(path));
    // One byte past the bound is enough for the parser to refuse the file,
    // however large it is.
    auto text = read_file(path, MAX_CONFIG_FILE_BYTES + 1);
    if (!text) return error_with_cause(read_message, std::move(text).error());
    if (text->size() <= MAX_CONFIG_FILE_BYTES && !is_valid_utf8(*text)) {
        return error_with_cause(read_message, AppError("stream did not contain valid UTF-8"));
    }
    return parse_config_toml(*text);
}

Status save_config(const Config& config) {
    const std::wstring path = config_path();
    Status written = write_file_atomically(path, write_config_toml(config));
    if (!written) {
        return error_with_cause("Failed to write config file to " + quote_path(narrow(path)),
                                std::move(written).error());
    }
    return {};
}

// Drops the error; a file that exists but fails to load is not overwritten with defaults.
Config load_config_or_default() {
    auto config = load_config();
    return config ? std::move(*config) : default_config();
}

}  // namespace orv
