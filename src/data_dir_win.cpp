#include "data_dir.h"

#include <windows.h>

#include <optional>

#include "file_io.h"
#include "win_util.h"

namespace orv {
namespace {

constexpr wchar_t FALLBACK_BASE[] = L"C:\\Users\\Default\\AppData\\Roaming";

// True when the UTF-16 text has no unpaired surrogate.
bool is_valid_utf16(std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The value of an environment variable; nothing when it is unset. A
// variable set to the empty text gives the empty text.
std::optional<std::wstring> environment_variable(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // too small: length counts the terminator
    }
}

std::wstring data_base_folder() {
    auto value = environment_variable(L"APPDATA");
    if (!value || !is_valid_utf16(*value)) return FALLBACK_BASE;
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
