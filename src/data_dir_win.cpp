#include "data_dir.h"

#include <windows.h>

#include <optional>

#include "base/file_io.h"
#include "base/system_text.h"

namespace orv {
namespace {

constexpr wchar_t FALLBACK_BASE[] = L"C:\\Users\\Default\\AppData\\Roaming";

std::wstring data_base_folder() {
    auto value = environment_text(L"APPDATA");
    if (!value) return FALLBACK_BASE;
    return *value;
}

// Copies the seed so that the file appears whole or not at all, as a save
// does: another program may be reading the path at this moment.
void copy_seed(const std::wstring& seed, const std::wstring& target) {
    auto bytes = read_file(seed);
    if (!bytes) return;
    (void)write_file_atomically(target, *bytes);
}

}  // namespace

std::wstring data_dir() {
    const std::wstring dir = join_path(data_base_folder(), L"Orvindale");
    create_directories(dir);
    return dir;
}

std::wstring data_file_path(std::wstring_view name) {
    const std::wstring path = join_path(data_dir(), name);
    if (path_exists(path)) return path;
    const auto executable = executable_path();
    if (!executable) return path;
    const std::wstring seed = sibling_path(*executable, name);
    if (path_exists(seed)) copy_seed(seed, path);
    return path;
}

}  // namespace orv
