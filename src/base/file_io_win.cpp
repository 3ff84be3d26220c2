#include "base/file_io.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "base/system_text.h"
#include "base/win_handle.h"

namespace orv {

bool path_exists(const std::wstring& path) {
    // Opening follows links, where an attribute query describes the link
    // itself: a link to nothing is no file. The backup flag lets folders open.
    UniqueFile entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return entry && GetFileInformationByHandle(entry.get(), &info) != 0;
}

Result<std::string> read_file(const std::wstring& path, size_t max_bytes) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_system_error();
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(size.QuadPart, max_bytes)));
    char chunk[65536];
    while (bytes.size() < max_bytes) {
        const auto wanted = static_cast<DWORD>(std::min<size_t>(sizeof chunk, max_bytes - bytes.size()));
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, wanted, &got, nullptr)) return last_system_error();
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    return bytes;
}

Status write_file_atomically(const std::wstring& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::wstring temp = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                              std::to_wstring(counter.fetch_add(1)) + L".tmp";
    {
        UniqueFile file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return last_system_error();
        if (Status written =
                write_all(file.get(), {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
            !written) {
            file.reset();
            DeleteFileW(temp.c_str());
            return written;
        }
        if (!FlushFileBuffers(file.get())) {
            AppError error = last_system_error();
            file.reset();
            DeleteFileW(temp.c_str());
            return error;
        }
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        AppError error = last_system_error();
        DeleteFileW(temp.c_str());
        return error;
    }
    return {};
}

Status write_whole_file(const std::wstring& path, std::span<const uint8_t> bytes) {
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_system_error();
    return write_all(file.get(), bytes);
}

Status write_all(void* file, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_system_error();
        bytes = bytes.subspan(written);
    }
    return {};
}

std::optional<uint64_t> file_size(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

Result<std::wstring> temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0) return last_system_error();
    // A longer path does not fit the buffer; the count is then the size needed.
    if (n > MAX_PATH) return AppError("The path is longer than " + std::to_string(MAX_PATH) + " characters");
    return std::wstring(buffer, n);
}

bool create_directories(const std::wstring& path) {
    if (path.empty()) return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0) {
        const std::wstring parent = path.substr(0, slash);
        // Stop at a drive root such as "C:".
        if (!(parent.size() == 2 && parent[1] == L':')) create_directories(parent);
    }
    return CreateDirectoryW(path.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

void remove_directory_tree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    UniqueFindFile find(FindFirstFileW(join_path(path, L"*").c_str(), &entry));
    if (find) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = join_path(path, name);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link is removed itself; what it points to is left alone.
                if (!RemoveDirectoryW(child.c_str())) DeleteFileW(child.c_str());
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_directory_tree(child);
            } else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find.get(), &entry));
    }
    find.reset();
    RemoveDirectoryW(path.c_str());
}

}  // namespace orv
