// Owning wrappers for Windows handles, GDI objects and COM pointers, so that
// every release happens on every path by construction. Windows only.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace orv {

// A move-only owner; Traits gives the invalid value and the close call.
template <class Traits>
class UniqueHandle {
public:
    using pointer = typename Traits::pointer;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer value) noexcept : value_(value) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    pointer get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::invalid(); }

    void reset(pointer value = Traits::invalid()) noexcept {
        if (value_ != Traits::invalid()) Traits::close(value_);
        value_ = value;
    }
    pointer release() noexcept { return std::exchange(value_, Traits::invalid()); }

    // For out-parameters: releases the current value first.
    pointer* put() noexcept {
        reset();
        return &value_;
    }

private:
    pointer value_ = Traits::invalid();
};

namespace handle_traits {
// The traits of a handle that `close_fn` frees and whose invalid value is
// `invalid_value`, a pointer-sized number (INVALID_HANDLE_VALUE is -1).
template <class Pointer, auto close_fn, INT_PTR invalid_value>
struct CloseWith {
    using pointer = Pointer;
    static pointer invalid() noexcept { return reinterpret_cast<pointer>(invalid_value); }
    static void close(pointer h) noexcept { close_fn(h); }
};
}  // namespace handle_traits

// An owner of `Pointer` freed by `close_fn`; `invalid_value` is the value that
// owns nothing (null unless given).
template <class Pointer, auto close_fn, INT_PTR invalid_value = 0>
using UniqueAny = UniqueHandle<handle_traits::CloseWith<Pointer, close_fn, invalid_value>>;

// Handles whose invalid value is null (events, threads, processes).
using UniqueHandleNull = UniqueAny<HANDLE, &CloseHandle>;
// CreateFileW, CreateNamedPipeW: INVALID_HANDLE_VALUE on failure.
using UniqueFile = UniqueAny<HANDLE, &CloseHandle, -1>;
using UniqueBitmap = UniqueAny<HBITMAP, &DeleteObject>;
using UniqueBrush = UniqueAny<HBRUSH, &DeleteObject>;
using UniqueFont = UniqueAny<HFONT, &DeleteObject>;
// CreateCompatibleDC results are deleted, never released.
using UniqueMemoryDc = UniqueAny<HDC, &DeleteDC>;
using UniqueMenu = UniqueAny<HMENU, &DestroyMenu>;
using UniqueIcon = UniqueAny<HICON, &DestroyIcon>;
using UniqueRegKey = UniqueAny<HKEY, &RegCloseKey>;
using UniqueFindFile = UniqueAny<HANDLE, &FindClose, -1>;
// GlobalAlloc; memory handed to the clipboard is released, not freed.
using UniqueGlobalMemory = UniqueAny<HGLOBAL, &GlobalFree>;
// LoadLibraryExW, also a file loaded only for its resources.
using UniqueLibrary = UniqueAny<HMODULE, &FreeLibrary>;
// A window destroyed with its owner. DestroyWindow works only on the thread
// that made the window, so the owner stays on that thread; a window whose
// own procedure may destroy it must be released from its owner before that.
using UniqueWindow = UniqueAny<HWND, &DestroyWindow>;

// A window's or the screen's DC from GetDC, released with ReleaseDC against
// the window it came from.
class WindowDc {
public:
    explicit WindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// BeginPaint / EndPaint as one scope.
class PaintScope {
public:
    explicit PaintScope(HWND window) noexcept : window_(window) { dc_ = BeginPaint(window, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    ~PaintScope() { EndPaint(window_, &ps_); }
    HDC dc() const noexcept { return dc_; }
    const PAINTSTRUCT& info() const noexcept { return ps_; }

private:
    HWND window_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// Selects an object into a DC and puts the previous one back on destruction.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;
    ~SelectScope() {
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// CoInitializeEx that is undone only when it succeeded.
class ComInit {
public:
    explicit ComInit(DWORD model) noexcept : ok_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit() {
        if (ok_) CoUninitialize();
    }
    bool ok() const noexcept { return ok_; }

private:
    bool ok_;
};

// A minimal owning COM pointer.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    void reset() noexcept {
        if (ptr_) std::exchange(ptr_, nullptr)->Release();
    }
    T** put() noexcept {
        reset();
        return &ptr_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* ptr_ = nullptr;
};

}  // namespace orv
