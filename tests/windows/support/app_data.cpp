/*
 * Gives the store tests a data folder of their own and plants or reads the bytes in it without
 * going through the stores. AppDataScope redirects APPDATA for the whole process, so it must exist
 * before the code under test looks up its folder. The helpers that return nothing report failure
 * by a fatal assertion, which ends only the helper: the calling test runs on.
 */
#include "support/app_data.h"
#include "support/recorder_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "base/file_io.h"
#include "base/process.h"
#include "base/system_text.h"
#include "base/win_handle.h"

namespace orv::test {

AppDataScope::AppDataScope() {
    SetEnvironmentVariableW(L"APPDATA", dir_.path().c_str());
}

AppDataScope::~AppDataScope() {
    // Null deletes the variable and does not bring back its earlier value, so code that runs after
    // the scope finds no APPDATA.
    SetEnvironmentVariableW(L"APPDATA", nullptr);
}

void write_raw_file(const std::wstring& path, std::string_view bytes) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) create_directories(path.substr(0, slash));
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(path);
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the assertion, since a failing ASSERT_TRUE returns at once and would leave the
    // file open.
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size()) << narrow(path);
}

void make_sparse_terabyte(const std::wstring& path) {
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << narrow(path);
    LARGE_INTEGER size{};
    // LONGLONG keeps the shift in 64 bits: 1 << 40 is 1099511627776, too large for an int.
    // SetEndOfFile then moves the end to the pointer without a byte being written.
    size.QuadPart = LONGLONG{1} << 40;
    ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
}

std::optional<std::string> read_raw_file(const std::wstring& path) {
    auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

void make_link(const std::wstring& path, const std::wstring& target) {
    const std::string link = unix_path_of(path);
    create_directories(path.substr(0, path.find_last_of(L'\\')));
    // The echo runs only when ln succeeds, so its word in the output is the sign of success.
    const std::string script = "ln -s '" + unix_path_of(target) + "' '" + link + "' && echo made";
    const auto out = run_unix_script(script);
    ASSERT_TRUE(out && out->find("made") != std::string::npos) << (out ? *out : "no answer from the shell");
}

std::string run_store_probe(const std::wstring& folder, const std::wstring& command) {
    const std::wstring source = sibling_path(*executable_path(), L"stores_probe.exe");
    const std::wstring copy = folder + L"\\stores_probe.exe";
    create_directories(folder);
    // A copy left in the folder by an earlier call is used again.
    if (!path_exists(copy) && !CopyFileW(source.c_str(), copy.c_str(), FALSE)) {
        ADD_FAILURE() << "cannot copy the probe: " << last_system_error().to_string();
        return {};
    }
    auto output = run_captured_process(copy, {command});
    if (!output) {
        ADD_FAILURE() << output.error().to_string();
        return {};
    }
    EXPECT_EQ(output->exit_code, 0u) << output->err;
    return output->out;
}

ReadsDuringSaves read_while_saving(const std::wstring& path, const std::string (&whole_texts)[2],
                                   const std::function<void(int)>& save, int saves) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < saves; ++i) save(i);
        done = true;
    });
    ReadsDuringSaves seen;
    while (!done) {
        auto text = read_raw_file(path);
        // Failed reads count here too, so `reads` is the total and `failed` and `cut` are parts of
        // it.
        ++seen.reads;
        if (!text) {
            ++seen.failed;
        } else if (*text != whole_texts[0] && *text != whole_texts[1]) {
            ++seen.cut;
        }
    }
    // The writer uses this function's locals by reference, so it must end before they go.
    writer.join();
    return seen;
}

}  // namespace orv::test
