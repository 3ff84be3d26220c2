#include <windows.h>

#include "base/file_io.h"
#include "data_dir.h"
#include "settings.h"

namespace orv {

std::wstring settings_path() {
    return data_file_path(L"settings.json");
}

AppSettings load_settings() {
    const std::wstring path = settings_path();
    if (path_exists(path)) {
        // parse_settings_json refuses invalid UTF-8: such a file is an
        // invalid one.
        if (auto text = read_file(path)) {
            if (auto settings = parse_settings_json(*text)) return std::move(*settings);
            // A hand-edited file with one slip is the user's work: its bytes
            // are kept beside it before the defaults take its place, and
            // when they cannot be kept the file is left as it is.
            if (!write_file_atomically(path + L".invalid", *text)) return AppSettings{};
        }
    }
    AppSettings defaults;
    (void)save_settings(defaults);
    return defaults;
}

Status save_settings(const AppSettings& settings) {
    const std::wstring path = settings_path();
    return write_file_atomically(path, write_settings_json(settings));
}

}  // namespace orv
