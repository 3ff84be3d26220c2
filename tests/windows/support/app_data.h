// Tests of the data folder and the stores: a private APPDATA for the test
// process, raw file access, and the probe program that runs the stores from
// a folder of the test's choosing (for the seeding copy from the program's
// own folder).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace orv::test {

// Points APPDATA at a fresh temporary folder for the rest of the test (each
// test runs in a process of its own). The data folder is folder()\Orvindale.
class AppDataScope {
public:
    AppDataScope();
    ~AppDataScope();
    AppDataScope(const AppDataScope&) = delete;
    AppDataScope& operator=(const AppDataScope&) = delete;

    const std::wstring& folder() const { return dir_.path(); }
    std::wstring data_dir() const { return dir_.file(L"Orvindale"); }
    std::wstring data_file(const std::wstring& name) const { return data_dir() + L"\\" + name; }
    const TempDir& temp() const { return dir_; }

private:
    TempDir dir_;
};

// Writes the bytes as they are (creating the folder); fails the test when it
// cannot.
void write_raw_file(const std::wstring& path, std::string_view bytes);

// A file of a terabyte that takes no space: reading it whole runs out of
// memory. Fails the test when it cannot be made.
void make_sparse_terabyte(const std::wstring& path);

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_raw_file(const std::wstring& path);

// Makes a symbolic link at `path` (its folder must exist) to `target`, a
// Windows path that need not exist; fails the test when it cannot. Under
// Wine the link is a Unix one, which Windows programs see as a link.
void make_link(const std::wstring& path, const std::wstring& target);

// Copies stores_probe.exe from beside the tests into `folder` and runs it
// there with the arguments; gives what it printed.
std::string run_store_probe(const std::wstring& folder, const std::wstring& command);

// What a reader saw while another thread saved a file over and over: the
// number of reads, of reads that were neither whole text, and of failed
// opens.
struct ReadsDuringSaves {
    int reads = 0;
    int cut = 0;
    int failed = 0;
};

// Runs save(i) for i = 0 .. saves-1 on another thread, each writing one of
// the two whole texts, while this thread keeps reading the file.
ReadsDuringSaves read_while_saving(const std::wstring& path, const std::string (&whole_texts)[2],
                                   const std::function<void(int)>& save, int saves = 60);

}  // namespace orv::test
