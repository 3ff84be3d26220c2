#include "base/thread_start.h"

#include <windows.h>

#include <memory>

#include "base/system_text.h"

namespace orv {

namespace {

DWORD WINAPI thread_entry(void* parameter) noexcept {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    try {
        (*body)();
    } catch (...) {
    }
    return 0;
}

}  // namespace

Result<UniqueHandleNull> start_thread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    UniqueHandleNull handle(CreateThread(nullptr, 0, thread_entry, owned.get(), 0, nullptr));
    if (!handle) return last_system_error();
    owned.release();  // the thread has it now
    return handle;
}

}  // namespace orv
