// Test program for the data folder and the stores: run from a folder of the
// test's choosing, it seeds from its own folder as the suite's programs do.
//   stores_probe load-settings   prints the loaded settings in the file form
//   stores_probe load-config     prints "ok" and the file form, or "error" and the message
//   stores_probe save-settings   saves a record with max_fps 12345, prints "ok" or the error
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "config.h"
#include "settings.h"

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 2) return 2;
    const std::wstring command = argv[1];
    std::string out;
    if (command == L"load-settings") {
        out = orv::write_settings_json(orv::load_settings());
    } else if (command == L"load-config") {
        auto config = orv::load_config();
        out = config ? "ok\n" + orv::write_config_toml(*config) : "error\n" + config.error().to_string();
    } else if (command == L"save-settings") {
        orv::AppSettings settings;
        settings.video.max_fps = 12345;
        auto saved = orv::save_settings(settings);
        out = saved ? "ok" : saved.error().to_string();
    } else {
        return 2;
    }
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
