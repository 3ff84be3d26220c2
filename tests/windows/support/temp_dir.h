// A fresh folder under the temporary folder, removed with its contents at
// the end of the test.
#pragma once

#include <string>
#include <vector>

namespace orv::test {

// Names of the entries directly inside a folder, sorted; empty when it
// cannot be listed.
std::vector<std::wstring> folder_entries(const std::wstring& folder);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }
    // Names of the entries directly inside, sorted.
    std::vector<std::wstring> list() const { return folder_entries(path_); }

private:
    std::wstring path_;
};

}  // namespace orv::test
