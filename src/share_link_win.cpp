/*
 * Hands text to the clipboard and web links to the shell. Copying fills a movable memory block
 * first and opens the clipboard only afterwards, so a failed allocation leaves the old contents
 * alone and other programs are locked out only briefly. Scope objects close the clipboard and free
 * the block unless the clipboard took it.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "share_link.h"
#include "win_util.h"

namespace orv {
namespace {

// 25 tries with a 20 ms sleep after each failure hold the caller for about half a second at worst.
constexpr int kOpenAttempts = 25;
constexpr DWORD kOpenRetryMs = 20;

// Memory handed to the clipboard belongs to it once SetClipboardData
// succeeds; until then it is ours to free.
class GlobalMemory {
public:
    explicit GlobalMemory(size_t bytes) noexcept : handle_(GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    ~GlobalMemory() {
        if (handle_) GlobalFree(handle_);
    }
    HGLOBAL get() const noexcept { return handle_; }
    HGLOBAL release() noexcept {
        HGLOBAL h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    HGLOBAL handle_;
};

class ClipboardScope {
public:
    ClipboardScope() noexcept {
        for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
            open_ = OpenClipboard(nullptr) != 0;
            if (!open_) Sleep(kOpenRetryMs);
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
    // The extra unit is the terminating zero that CF_UNICODETEXT needs; c_str() supplies it to the
    // copy.
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    GlobalMemory memory(bytes);
    if (!memory.get()) return;
    void* target = GlobalLock(memory.get());
    if (!target) return;
    std::memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory.get());

    ClipboardScope clipboard;
    if (!clipboard.is_open() || !EmptyClipboard()) return;
    // Ownership passes only on success; without release() the destructor would free memory the
    // clipboard now owns.
    if (SetClipboardData(CF_UNICODETEXT, memory.get())) memory.release();
}

void open_in_browser(std::string_view url) {
    if (!is_web_url(url)) return;
    const std::wstring wide = widen(url);
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace orv
