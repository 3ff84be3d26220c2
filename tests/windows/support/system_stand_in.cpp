/*
 * Swaps a system program's file for a helper and undoes it by scope. The constructor resolves the
 * path, keeps the old bytes in memory, copies the helper over the file and sets a registry
 * override; the destructor works from the members that were filled, so a constructor that returned
 * early leaves it less to undo.
 */
#include "support/system_stand_in.h"

#include <windows.h>

#include <cstdlib>

#include "base/file_io.h"
#include "base/path.h"
#include "base/process.h"
#include "support/program.h"
#include "support/recorder_support.h"
#include "support/test_env.h"

namespace orv::test {

namespace {
constexpr wchar_t OVERRIDES[] = L"Software\\Wine\\DllOverrides";
}

bool inside_test_environment(const std::wstring& path) {
    const char* env = std::getenv("ORVINDALE_TEST_ENV");
    if (!env || !*env) return false;
    // The trailing slash stops a sibling from matching: with root "/t/env/", "/t/env2/x" is
    // outside.
    const std::string root = std::string(env) + "/";
    return unix_path_of(path).rfind(root, 0) == 0;
}

SystemProgramStandIn::SystemProgramStandIn(const std::wstring& helper, const std::wstring& name) {
    const auto path = system_program_path(name);
    if (!path || !inside_test_environment(*path)) return;
    path_ = *path;
    module_ = path_.substr(path_.find_last_of(L'\\') + 1);
    // The bytes must be held before the copy below overwrites the file.
    if (auto bytes = read_file(path_)) original_ = std::move(*bytes);
    if (!original_ || RegCreateKeyExW(HKEY_CURRENT_USER, OVERRIDES, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                      overrides_.put(), nullptr) != ERROR_SUCCESS)
        return;
    const wchar_t native[] = L"native";
    // The override is written only once the copy succeeded; sizeof counts the terminating null,
    // which REG_SZ data includes.
    placed_ = CopyFileW((bin_folder() + helper).c_str(), path_.c_str(), FALSE) &&
              RegSetValueExW(overrides_.get(), module_.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(native), sizeof native) == ERROR_SUCCESS;
}

SystemProgramStandIn::~SystemProgramStandIn() {
    if (overrides_) RegDeleteValueW(overrides_.get(), module_.c_str());
    if (original_) (void)write_file_atomically(path_, *original_);
    for (const auto& file : beside_) DeleteFileW(file.c_str());
}

std::wstring SystemProgramStandIn::folder() const {
    return path_.substr(0, path_.find_last_of(L'\\'));
}

std::wstring SystemProgramStandIn::beside(const std::wstring& name) {
    // Noted before the file exists; deleting a name that was never created just fails.
    beside_.push_back(join_path(folder(), name));
    return beside_.back();
}

}  // namespace orv::test
