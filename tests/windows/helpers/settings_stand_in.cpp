// Stands in for orvindale-settings.exe beside a program under test: records
// that it was started, with its arguments, in "settings-started.txt" in its
// own folder, and ends.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    std::wstring marker(path, length);
    marker = marker.substr(0, marker.find_last_of(L"\\/") + 1) + L"settings-started.txt";
    std::string text = "started with " + std::to_string(argc - 1) + " arguments\n";
    (void)argv;
    HANDLE file =
        CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
