/*
 * Ties window classes, windows and COM on a thread to the lifetimes of C++ objects, and reads
 * window text. CreateTopLevel passes the object as the creation parameter; Procedure stores it in
 * the window's user data at WM_NCCREATE and hands later messages to HandleMessage. WM_NCDESTROY
 * cuts the link on both sides, so handle_ is non-null only between those two messages.
 */
#include "win32/win32_base.h"

#include <objbase.h>

#include <vector>

namespace vostrel::win32 {

Text WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return Text();
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
    // The size passed counts the terminating null, the result does not: for "abc", 4 goes in and 3
    // comes back.
    const int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
    return FromWide(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

ComApartment::ComApartment()
    : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
    // S_FALSE (COM already initialized on this thread) also counts as success and needs its own
    // CoUninitialize.
    if (initialized_) ::CoUninitialize();
}

WindowClass::WindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, HICON icon, HICON smallIcon,
                         HBRUSH background)
    : instance_(instance) {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = procedure;
    description.hInstance = instance;
    description.hIcon = icon;
    description.hIconSm = smallIcon;
    description.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    description.hbrBackground = background;
    description.lpszClassName = name;
    atom_ = ::RegisterClassExW(&description);
}

WindowClass::~WindowClass() {
    if (atom_ != 0) ::UnregisterClassW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom_)), instance_);
}

// The derived part is gone by now, so messages sent during this destruction reach
// Window::HandleMessage, not an override.
Window::~Window() { DestroyHandle(); }

void Window::DestroyHandle() {
    // DestroyWindow sends WM_NCDESTROY before it returns, which nulls handle_, so a second call
    // does nothing.
    if (handle_ != nullptr) ::DestroyWindow(handle_);
}

HWND Window::CreateTopLevel(HINSTANCE instance, const wchar_t* className, const wchar_t* caption,
                            DWORD style, DWORD exStyle, int left, int top, int width, int height) {
    return ::CreateWindowExW(exStyle, className, caption, style, left, top, width, height, nullptr,
                             nullptr, instance, this);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set before CreateWindowExW returns, because Default needs handle_ for the creation
        // messages.
        self->handle_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    // Messages such as WM_GETMINMAXINFO can arrive before WM_NCCREATE, with no object stored yet.
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);

    LRESULT result = 0;
    try {
        result = self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        // Handlers report their own errors; nothing may unwind into the system.
        result = ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->handle_ = nullptr;
    }
    return result;
}

}  // namespace vostrel::win32
