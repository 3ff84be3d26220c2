/*
 * Names a folder by process, tick count and a counter, creates it, and deletes the tree when the
 * object goes.
 */
#include "support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "base/file_io.h"

namespace orv::test {

TempDir::TempDir() {
    // Two folders made within one tick still differ, ending for example in "-0" and "-1".
    static std::atomic<unsigned> counter{0};
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    // GetTempPathW ends its result with a backslash, so none is added.
    path_ = std::wstring(base) + L"orvindale-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter.fetch_add(1));
    create_directories(path_);
}

TempDir::~TempDir() {
    remove_directory_tree(path_);
}

std::vector<std::wstring> folder_entries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // The file system's order is not guaranteed, so sorting makes comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orv::test
