/*
 * Shows the main program's message boxes and writes its error text. Boxes need UTF-16, so their
 * text is widened, while standard error gets the UTF-8 bytes unchanged.
 */
#include "error_box.h"

#include <windows.h>

#include "win_util.h"

namespace orv {

namespace {
constexpr wchar_t SETUP_TEXT[] =
    L"Orvindale is not configured yet.\n\n"
    L"Please open Orvindale Settings (orvindale-settings.exe) and paste your API key "
    L"from your profile page to get started.";
constexpr wchar_t SETUP_TITLE[] = L"Orvindale - Setup Required";
constexpr wchar_t ERROR_TITLE[] = L"Orvindale Error";
}  // namespace

void show_error_box(std::string_view text) {
    const std::wstring wide = widen(text);
    MessageBoxW(nullptr, wide.c_str(), ERROR_TITLE, MB_OK | MB_ICONERROR);
}

void show_setup_message() { MessageBoxW(nullptr, SETUP_TEXT, SETUP_TITLE, MB_OK); }

void write_standard_error(std::string_view text) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    // A GUI program may have been started without a standard error handle; the text is then
    // dropped.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        // A write may take only part of the text. One that takes nothing ends the loop, which
        // would otherwise repeat forever.
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0)
            return;
        text.remove_prefix(written);
    }
}

}  // namespace orv
