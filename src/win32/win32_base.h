// Common ground of the Windows backend: the system headers, text at the UTF-16 edge,
// owners for system handles (winapi/handles.h), and the window-procedure thunk.
#pragma once

#include "winapi/handles.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

// The services of the program's logic bear the system's names; the headers' ANSI/Unicode
// macros of the same names would rename them here (the W functions are called by name).
#undef FindFirstFile
#undef GetFileAttributes
#undef GetPrivateProfileString
#undef GlobalAddAtom
#undef ShellExecute
#undef WritePrivateProfileString

#include <string>
#include <utility>

#include "core/system.h"

namespace vostrel::win32 {

// The core's text is UTF-16 in char16_t; the system's is UTF-16 in wchar_t.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t must be a UTF-16 code unit");

inline const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline const wchar_t* Wide(const Text& text) { return Wide(text.c_str()); }
inline Text FromWide(const wchar_t* text, std::size_t length) {
    return Text(reinterpret_cast<const char16_t*>(text), length);
}
inline Text FromWide(const wchar_t* text) { return FromWide(text, std::char_traits<wchar_t>::length(text)); }

// The text of a window (caption or control contents).
Text WindowText(HWND window);

// COM on this thread as a single-threaded apartment, for the life of the object.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialized_ = false;
};

// A registered window class, unregistered when the object goes.
class WindowClass {
public:
    // A class of top-level windows of ours, with the program icon and an arrow cursor.
    WindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, HICON icon, HICON smallIcon,
                HBRUSH background);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    explicit operator bool() const { return atom_ != 0; }

private:
    ATOM atom_ = 0;
    HINSTANCE instance_ = nullptr;
};

// ---- windows -------------------------------------------------------------------------------

// A top-level window of ours: the thunk routes its messages to HandleMessage; what that
// does not handle goes to DefWindowProcW. The window is destroyed with the object.
class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return handle_; }

    // The procedure to register with the window's class.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Creates the window; `this` travels in the creation parameter.
    HWND CreateTopLevel(HINSTANCE instance, const wchar_t* className, const wchar_t* caption,
                        DWORD style, DWORD exStyle, int left, int top, int width, int height);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Destroys the window now, while the derived object and its window class still exist.
    void DestroyHandle();
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::DefWindowProcW(handle_, message, wParam, lParam);
    }

private:
    HWND handle_ = nullptr;
};

}  // namespace vostrel::win32
