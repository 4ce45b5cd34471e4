#include "linux/program/qt_services.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>

namespace vostrel::program {

void QtErrorDialog::ShowError(const Text& caption, const Text& text) {
    QWidget* owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok, owner);
    box.exec();
}

void QtShell::ShellExecute(const Text& address, int) {
    QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::TolerantMode));
}

void QtMessagePump::ProcessMessages() {
    connection_.ProcessPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    connection_.ProcessPending();
}

// Qt's XEmbed icon is a widget of the class QSystemTrayIconSys. Its own mouse handling
// pops the context menu and reports Context on the right button's press, and reports a
// double-click for the left button only. This filter sees the widget's mouse first,
// reports what the program reacts to and lets none of it through:
//   - a double-click with any button: Qt recognises it for every button (two presses of
//     the same button within the desktop's double-click interval and distance);
//   - the right button's release.
// The first release of a right double-click has opened the menu, which takes the pointer:
// the second press arrives at the menu (Qt hands the menu the double-click in its place).
// A press there of the button last pressed on the icon, within the double-click interval
// and distance of that press, is the icon's double-click: the menu closes without a
// choice, and the double-click is reported.
class QtTrayIcon::XEmbedMouse : public QObject {
public:
    explicit XEmbedMouse(QtTrayIcon& tray) : tray_(tray) { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && watched != docked_ && watched->inherits("QSystemTrayIconSys")) {
            docked_ = watched;
            QObject::connect(watched, &QObject::destroyed, &tray_.published_, [this] {
                docked_ = nullptr;
                tray_.PostTrayChanged();
            });
            tray_.PostTrayChanged();
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == &tray_.menu_) return type != QEvent::MouseButtonRelease && SecondPressOnMenu(*mouse);
        if (!watched->inherits("QSystemTrayIconSys")) return false;
        if (type == QEvent::MouseButtonPress) {
            last_ = {mouse->button(), mouse->timestamp(), mouse->globalPosition().toPoint()};
        } else if (type == QEvent::MouseButtonDblClick) {
            last_.button = Qt::NoButton;
            tray_.Report(WindowEvent::TrayIcon1DblClick);
        } else if (mouse->button() == Qt::RightButton) {
            tray_.Report(WindowEvent::TrayIconRightButtonUp);
        }
        return true;
    }

private:
    struct Press {
        Qt::MouseButton button = Qt::NoButton;
        quint64 time = 0;
        QPoint at;
    };

    bool SecondPressOnMenu(const QMouseEvent& mouse) {
        const QStyleHints* hints = QGuiApplication::styleHints();
        const QPoint distance = mouse.globalPosition().toPoint() - last_.at;
        if (last_.button == Qt::NoButton || mouse.button() != last_.button ||
            mouse.timestamp() - last_.time >= static_cast<quint64>(hints->mouseDoubleClickInterval()) ||
            distance.manhattanLength() > hints->mouseDoubleClickDistance())
            return false;
        last_.button = Qt::NoButton;
        tray_.menu_.close();
        tray_.Report(WindowEvent::TrayIcon1DblClick);
        return true;
    }

    QtTrayIcon& tray_;
    Press last_;
    const QObject* docked_ = nullptr;  // the icon's widget last docked
};

QtTrayIcon::QtTrayIcon(const QIcon& icon)
    : icon_(icon),
      watcher_(QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
               QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration) {
    for (const MenuItemSpec& item : TrayMenuItems()) {
        const QString caption = ToQString(item.caption);
        items_.push_back(menu_.addAction(caption));
        const WindowEvent event = item.event;
        QObject::connect(published_.addAction(caption), &QAction::triggered, &published_,
                         [this, event] { Report(event); });
    }
    mouse_ = std::make_unique<XEmbedMouse>(*this);
    // A StatusNotifier host shows this menu itself (DBusMenu). An XEmbed icon would pop it
    // on the right button's press, but the filter above keeps every press from it.
    icon_.setContextMenu(&published_);
    // Only a StatusNotifier item reports these now: its activation and its ContextMenu call.
    QObject::connect(&icon_, &QSystemTrayIcon::activated, &published_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) Report(WindowEvent::TrayIcon1DblClick);
                         else if (reason == QSystemTrayIcon::Context) Report(WindowEvent::TrayIconRightButtonUp);
                     });
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, &published_, [this] { PostTrayChanged(); });
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, &published_,
                     [this] { PostTrayChanged(); });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::Report(WindowEvent event) const {
    if (report_) report_(event);
}

bool QtTrayIcon::TrayPresent() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::PostTrayChanged() {
    // After the event that told of it: Qt has finished docking or dropping the icon.
    QTimer::singleShot(0, &published_, [this] {
        if (trayChanged_) trayChanged_();
    });
}

void QtTrayIcon::SetHint(const Text& hint) { icon_.setToolTip(ToQString(hint.substr(0, kTrayHintLength))); }

void QtTrayIcon::SetVisible(bool visible) { icon_.setVisible(visible); }

ScreenPoint QtTrayIcon::CursorPos() {
    const QPoint cursor = QCursor::pos();
    return {cursor.x(), cursor.y()};
}

int QtTrayIcon::PopupMenu(ScreenPoint at) {
    QAction* chosen = menu_.exec(QPoint(at.x, at.y));
    for (std::size_t index = 0; index < items_.size(); ++index)
        if (items_[index] == chosen) return static_cast<int>(index) + 1;
    return 0;
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/vostrel.ico")); }

}  // namespace vostrel::program
