/*
 * Turns Unix paths from the environment into Z: paths that Windows calls accept, and sets
 * variables for a scope.
 */
#include "support/test_env.h"

#include <windows.h>

#include <cstdlib>

#include "base/file_io.h"
#include "base/system_text.h"

namespace orv::test {

std::wstring windows_path_of_unix(std::string_view unix_path) {
    std::wstring path = L"Z:" + widen(unix_path);
    for (auto& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

std::wstring unix_path_from_env(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset; otherwise it would become the bare drive
    // "Z:".
    if (!value || !*value) return {};
    return windows_path_of_unix(value);
}

std::wstring browser_log_path() {
    return unix_path_from_env("ORVINDALE_BROWSER_LOG");
}

std::string read_text_file(const std::wstring& path) {
    auto bytes = read_file(path);
    return bytes ? *bytes : std::string();
}

// Only the pointer to the name is kept, so the name must outlive this object; a string literal
// does.
ScopedEnv::ScopedEnv(const wchar_t* name, const std::wstring* value) : name_(name) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() {
    SetEnvironmentVariableW(name_, nullptr);
}

}  // namespace orv::test
