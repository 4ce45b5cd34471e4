// The smaller services over Qt: the default error dialog, the shell, the tray icon and
// its menu, the message pump, and the application window that X does not have.
#pragma once

#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

#include "core/system.h"
#include "core/window_layout.h"
#include "linux/x11/x_connection.h"

class QAction;

namespace vostrel::program {

// The program's text (UTF-16) as Qt's, and back.
inline QString ToQString(const Text& text) { return QString::fromStdU16String(text); }
inline Text FromQString(const QString& text) { return text.toStdU16String(); }

// A critical message box with one OK button, owned by the program's active window.
class QtErrorDialog : public IErrorDialog {
public:
    void ShowError(const Text& caption, const Text& text) override;
};

// Opens an address with the desktop's default handler (its browser for a web address).
class QtShell : public IShell {
public:
    void ShellExecute(const Text& address, int showCommand) override;
};

// Every waiting event: our X connection's (hotkeys) and Qt's (the window's, the
// clipboard's), until none is left.
class QtMessagePump : public IMessagePump {
public:
    explicit QtMessagePump(x11::XConnection& connection) : connection_(connection) {}
    void ProcessMessages() override;

private:
    x11::XConnection& connection_;
};

// Qt keeps no hidden application window: the one hidden window of the program is the
// main window itself, and a hidden top-level X window has no taskbar entry. This keeps
// the state the program sets so that it reads back, and acts on nothing.
class NoApplicationWindow : public IApplicationWindow {
public:
    void ShowWindow(int) override {}
    std::uint32_t GetExStyle() override { return exStyle_; }
    void SetExStyle(std::uint32_t style) override { exStyle_ = style; }
    // A menu Qt opens takes the pointer and keyboard itself.
    void SetForeground() override {}

private:
    std::uint32_t exStyle_ = kWsExToolWindow;
};

// The notification-area icon and the pop-up menu 显示, 隐藏, 退出, 关于. Qt docks it in
// an XEmbed tray, or registers it as a StatusNotifierItem when a StatusNotifier host is
// present at start. What the user does with it is reported, not acted on:
//   - XEmbed: a double-click with any button, and the right button's release. Qt's own
//     reading of the icon's mouse (Trigger and Context on a press, DoubleClick for the
//     left button only) is taken out of the way.
//   - StatusNotifier: the host's activation (its only click) as a double-click, its
//     ContextMenu request as a right-button release, and an item chosen from the menu
//     the item publishes through DBusMenu.
// Without a system tray the program runs without it, and says when one appears or goes.
class QtTrayIcon : public ITrayIcon {
public:
    explicit QtTrayIcon(const QIcon& icon);
    ~QtTrayIcon() override;
    QtTrayIcon(const QtTrayIcon&) = delete;
    QtTrayIcon& operator=(const QtTrayIcon&) = delete;

    // Where the icon's events go: its double-click (or a host's activation), the right
    // button's release (or a host's ContextMenu call), and the items of the published menu.
    void SetReport(std::function<void(WindowEvent)> report) { report_ = std::move(report); }
    // Whether a tray is there to hold the icon: an XEmbed tray, or a StatusNotifier host
    // when the icon is a StatusNotifier item.
    static bool TrayPresent();
    // Called, from the event loop, after a tray may have appeared or gone: Qt docked its
    // XEmbed icon or lost it, or the StatusNotifier watcher came or left the session bus.
    void SetTrayChanged(std::function<void()> changed) { trayChanged_ = std::move(changed); }
    void SetHint(const Text& hint) override;
    void SetVisible(bool visible) override;
    ScreenPoint CursorPos() override;
    int PopupMenu(ScreenPoint at) override;

private:
    class XEmbedMouse;

    void Report(WindowEvent event) const;
    void PostTrayChanged();

    std::function<void(WindowEvent)> report_;
    std::function<void()> trayChanged_;
    QSystemTrayIcon icon_;
    // The menu the program runs itself, at the cursor.
    QMenu menu_;
    std::vector<QAction*> items_;
    // The same items, published for a StatusNotifier host to show.
    QMenu published_;
    std::unique_ptr<XEmbedMouse> mouse_;
    QDBusServiceWatcher watcher_;
};

// The program icon: the Windows icon file, built into the program.
QIcon ProgramIcon();

}  // namespace vostrel::program
