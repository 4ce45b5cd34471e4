#include "win32/app_window.h"

#include <cstdlib>
#include <cwchar>
#include <utility>

#include "core/unit1.h"
#include "core/window_layout.h"
#include "win32/control_ids.h"
#include "win32/main_window.h"

namespace vostrel::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TApplication";
constexpr UINT kTrayIconId = 1;

// The tray icon whose menu is open (one thread, one menu at a time): the menu's message
// filter has no data of its own.
TrayIcon* g_menuIcon = nullptr;

}  // namespace

// ---- the application window --------------------------------------------------------------------

ApplicationWindow::~ApplicationWindow() {
    // The form and the tray icon may be gone already: no event reaches them any more.
    form_ = nullptr;
    mainWindow_ = nullptr;
    tray_ = nullptr;
    DestroyHandle();
}

bool ApplicationWindow::Create(HINSTANCE instance, HICON icon, HICON smallIcon) {
    class_ = std::make_unique<WindowClass>(instance, kClassName, &Window::Procedure, icon, smallIcon, nullptr);
    if (!*class_) return false;
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    // Hidden, no text, no taskbar button.
    return CreateTopLevel(instance, kClassName, L"", WS_POPUP | WS_CLIPSIBLINGS, WS_EX_TOOLWINDOW, 0, 0, 0, 0) !=
           nullptr;
}

void ApplicationWindow::Attach(TForm1& form, MainWindow& mainWindow, TrayIcon& tray) {
    form_ = &form;
    mainWindow_ = &mainWindow;
    tray_ = &tray;
}

void ApplicationWindow::ShowWindow(int command) { ::ShowWindow(Handle(), command); }

std::uint32_t ApplicationWindow::GetExStyle() {
    return static_cast<std::uint32_t>(::GetWindowLongPtrW(Handle(), GWL_EXSTYLE));
}

void ApplicationWindow::SetExStyle(std::uint32_t style) {
    ::SetWindowLongPtrW(Handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(style));
}

void ApplicationWindow::SetForeground() { ::SetForegroundWindow(Handle()); }

LRESULT ApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TrayIcon::kCallbackMessage) {
        if (form_ == nullptr) return 0;
        switch (static_cast<UINT>(lParam)) {
        case WM_RBUTTONDOWN: {
            // Where the pointer is now: the place that a notification from the shell's
            // process carries may be an older one (seen under Wine).
            POINT at{};
            ::GetCursorPos(&at);
            if (tray_ != nullptr) tray_->RightButtonDown(static_cast<DWORD>(::GetMessageTime()), at);
            break;
        }
        case WM_RBUTTONUP: form_->OnEvent(WindowEvent::TrayIconRightButtonUp); break;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: form_->OnEvent(WindowEvent::TrayIcon1DblClick); break;
        default: break;
        }
        return 0;
    }
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        if (tray_ != nullptr) tray_->TaskbarCreated();
        return 0;
    }
    switch (message) {
    case WM_ENDSESSION:
        if (wParam != FALSE && tray_ != nullptr) tray_->Remove();
        return 0;
    case WM_CLOSE:
        // Closing the application closes the main window, which ends the program.
        if (mainWindow_ != nullptr && mainWindow_->Handle() != nullptr)
            ::PostMessageW(mainWindow_->Handle(), WM_CLOSE, 0, 0);
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

// ---- the tray icon ----------------------------------------------------------------------------

NOTIFYICONDATAW TrayIcon::Data(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_.Handle();
    data.uID = kTrayIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon_;
    // The notification area takes the hint's first characters and the terminating zero.
    const std::size_t length = hint_.size() < kTrayHintLength ? hint_.size() : kTrayHintLength;
    std::wmemcpy(data.szTip, Wide(hint_), length);
    data.szTip[length] = L'\0';
    return data;
}

void TrayIcon::SetHint(const Text& hint) {
    hint_ = hint;
    if (visible_ && !removed_) {
        NOTIFYICONDATAW data = Data(NIF_TIP);
        ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }
}

void TrayIcon::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    removed_ = false;
    NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    ::Shell_NotifyIconW(visible ? NIM_ADD : NIM_DELETE, &data);
}

void TrayIcon::TaskbarCreated() {
    if (!visible_ || removed_) return;
    NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    ::Shell_NotifyIconW(NIM_ADD, &data);
}

void TrayIcon::Remove() {
    if (!visible_ || removed_) return;
    removed_ = true;
    NOTIFYICONDATAW data = Data(0);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
}

ScreenPoint TrayIcon::CursorPos() {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    return {static_cast<int>(cursor.x), static_cast<int>(cursor.y)};
}

void TrayIcon::RightButtonDown(DWORD time, POINT at) {
    rightDownTime_ = time;
    rightDownAt_ = at;
}

// The menu opens at the first release of a right double-click on the icon, and its
// modal loop takes the second press, which never reaches the icon. A right press there
// within the double-click time and distance of the press on the icon closes the menu
// without a choice and counts as the icon's double-click.
LRESULT CALLBACK TrayIcon::MenuFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU && g_menuIcon != nullptr) {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        TrayIcon& icon = *g_menuIcon;
        if ((message.message == WM_RBUTTONDOWN || message.message == WM_NCRBUTTONDOWN) && !icon.rightDoubleClick_ &&
            message.time - icon.rightDownTime_ <= ::GetDoubleClickTime() &&
            std::abs(message.pt.x - icon.rightDownAt_.x) <= ::GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            std::abs(message.pt.y - icon.rightDownAt_.y) <= ::GetSystemMetrics(SM_CYDOUBLECLK) / 2) {
            icon.rightDoubleClick_ = true;
            ::EndMenu();
            return TRUE;  // the press goes no further
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

int TrayIcon::PopupMenu(ScreenPoint at) {
    UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return 0;
    int command = IDM_N1;
    for (const MenuItemSpec& item : TrayMenuItems())
        ::AppendMenuW(menu.Get(), MF_STRING, static_cast<UINT_PTR>(command++), Wide(item.caption));
    rightDoubleClick_ = false;
    TrayIcon* const outer = std::exchange(g_menuIcon, this);
    BOOL chosen = FALSE;
    {
        UniqueHook filter(::SetWindowsHookExW(WH_MSGFILTER, &TrayIcon::MenuFilter, nullptr, ::GetCurrentThreadId()));
        chosen = ::TrackPopupMenu(menu.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x,
                                  at.y, 0, owner_.Handle(), nullptr);
    }
    g_menuIcon = outer;
    // Lets the menu close properly when the user clicks elsewhere next time.
    ::PostMessageW(owner_.Handle(), WM_NULL, 0, 0);
    if (rightDoubleClick_) {
        // Reported as the icon reports a double-click, once the menu's handler has ended.
        ::PostMessageW(owner_.Handle(), kCallbackMessage, kTrayIconId, WM_RBUTTONDBLCLK);
        return 0;
    }
    const int item = chosen - IDM_N1 + 1;
    return item >= 1 && item <= static_cast<int>(TrayMenuItems().size()) ? item : 0;
}

}  // namespace vostrel::win32
