// The hidden application window and the notification-area icon whose messages it
// receives.
#pragma once

#include <memory>

#include "win32/win32_base.h"

namespace vostrel {
class TForm1;
}

namespace vostrel::win32 {

class MainWindow;
class TrayIcon;

// A hidden top-level window with the tool-window style and no text: it owns the
// clipboard while a text is put there, the error box when none of our windows is active,
// and the tray menu; it receives the tray icon's notifications.
class ApplicationWindow final : public Window, public IApplicationWindow {
public:
    ApplicationWindow() = default;
    ~ApplicationWindow() override;

    // Registers the class and creates the window; false when that failed.
    bool Create(HINSTANCE instance, HICON icon, HICON smallIcon);
    // Where the window's events go.
    void Attach(TForm1& form, MainWindow& mainWindow, TrayIcon& tray);

    // IApplicationWindow
    void ShowWindow(int command) override;
    std::uint32_t GetExStyle() override;
    void SetExStyle(std::uint32_t style) override;
    void SetForeground() override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::unique_ptr<WindowClass> class_;
    UINT taskbarCreated_ = 0;
    TForm1* form_ = nullptr;
    MainWindow* mainWindow_ = nullptr;
    TrayIcon* tray_ = nullptr;
};

// The notification-area icon and its pop-up menu, reporting to the application window.
class TrayIcon final : public ITrayIcon {
public:
    // The message that carries the icon's mouse notifications to the application window.
    static constexpr UINT kCallbackMessage = WM_APP + 1;

    TrayIcon(ApplicationWindow& owner, HICON icon) : owner_(owner), icon_(icon) {}
    ~TrayIcon() override { Remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // ITrayIcon
    void SetHint(const Text& hint) override;
    void SetVisible(bool visible) override;
    ScreenPoint CursorPos() override;
    int PopupMenu(ScreenPoint at) override;

    // The right button went down on the icon (when, and where the pointer is): a second
    // press of it that the open menu takes is the icon's double-click.
    void RightButtonDown(DWORD time, POINT at);
    // The taskbar was created anew: a visible icon is added again.
    void TaskbarCreated();
    // The icon leaves the notification area for good (end of the program or session).
    void Remove();

private:
    NOTIFYICONDATAW Data(UINT flags) const;
    static LRESULT CALLBACK MenuFilter(int code, WPARAM wParam, LPARAM lParam);

    ApplicationWindow& owner_;
    HICON icon_;
    Text hint_;
    bool visible_ = false;
    bool removed_ = false;
    DWORD rightDownTime_ = 0;
    POINT rightDownAt_{};
    bool rightDoubleClick_ = false;  // the open menu took the second press
};

}  // namespace vostrel::win32
