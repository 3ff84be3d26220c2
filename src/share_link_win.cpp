#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "base/system_text.h"
#include "base/win_handle.h"
#include "share_link.h"

namespace orv {
namespace {

constexpr int OPEN_ATTEMPTS = 25;
constexpr DWORD OPEN_RETRY_MS = 20;

class ClipboardScope {
public:
    ClipboardScope() noexcept {
        for (int attempt = 0; attempt < OPEN_ATTEMPTS && !open_; ++attempt) {
            open_ = OpenClipboard(nullptr) != 0;
            if (!open_) Sleep(OPEN_RETRY_MS);
        }
    }
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
    ~ClipboardScope() {
        if (open_) CloseClipboard();
    }
    bool is_open() const noexcept { return open_; }

private:
    bool open_ = false;
};

}  // namespace

void copy_to_clipboard(std::string_view text) {
    const std::wstring wide = widen(text);
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    // Ours to free until SetClipboardData succeeds; the clipboard's after.
    UniqueGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) return;
    void* target = GlobalLock(memory.get());
    if (!target) return;
    std::memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory.get());

    ClipboardScope clipboard;
    if (!clipboard.is_open() || !EmptyClipboard()) return;
    if (SetClipboardData(CF_UNICODETEXT, memory.get())) memory.release();
}

void open_in_browser(std::string_view url) {
    if (!is_web_url(url)) return;
    const std::wstring wide = widen(url);
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace orv
