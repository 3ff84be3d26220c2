#include "base/message_box.h"

#include <windows.h>

#include <exception>
#include <new>
#include <string>

#include "base/system_text.h"

namespace orv {

int show_message_box(std::wstring_view title, std::wstring_view text, unsigned flags) {
    const std::wstring title_z(title), text_z(text);
    return MessageBoxW(nullptr, text_z.c_str(), title_z.c_str(), flags);
}

void show_error_box(std::wstring_view title, std::string_view text) {
    show_message_box(title, widen(text), MB_OK | MB_ICONERROR);
}

std::string escaped_exception_text() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& error) {
        try {
            return error.what();
        } catch (...) {
        }
    } catch (...) {
        return "an unexpected error";
    }
    return "out of memory";
}

void show_escaped_exception(std::wstring_view title, std::string_view prefix) noexcept {
    try {
        show_error_box(title, std::string(prefix) + escaped_exception_text());
    } catch (...) {
    }
}

void write_standard_error(std::string_view text) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0)
            return;
        text.remove_prefix(written);
    }
}

}  // namespace orv
