/*
 * Reads and empties the clipboard, holding it open no longer than each call takes.
 */
#include "support/clipboard.h"

#include <windows.h>

#include "base/system_text.h"

namespace orv::test {

std::string read_clipboard_text() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied while locked: the memory belongs to the clipboard and may go after
            // CloseClipboard.
            text = narrow(chars);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void clear_clipboard() {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    CloseClipboard();
}

}  // namespace orv::test
