/*
 * Puts the program's dialog, shell, event pump and tray interfaces onto Qt calls, and draws the
 * program icon. The error box and the tray menu each run a nested event loop, so their calls
 * return only once the user has answered or dismissed them. ProcessMessages instead handles what
 * is pending and returns.
 */
#include "qt_services.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace vostrel::x11 {

namespace {

QString ToQString(const Text& text) { return QString::fromStdU16String(text); }

}  // namespace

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
    // Events can reach our own connection while Qt's are being handled; this second pass takes
    // them in the same call.
    connection_.ProcessPending();
}

QtTrayIcon::QtTrayIcon(const QIcon& icon) : icon_(icon) {
    const char* captions[] = {"显示", "隐藏", "退出", "关于"};
    for (std::size_t index = 0; index < items_.size(); ++index)
        items_[index] = menu_.addAction(QString::fromUtf8(captions[index]));
}

void QtTrayIcon::SetHint(const Text& hint) { icon_.setToolTip(ToQString(hint.substr(0, 127))); }

void QtTrayIcon::SetVisible(bool visible) { icon_.setVisible(visible); }

ScreenPoint QtTrayIcon::CursorPos() {
    const QPoint cursor = QCursor::pos();
    return {cursor.x(), cursor.y()};
}

int QtTrayIcon::PopupMenu(ScreenPoint at) {
    QAction* chosen = menu_.exec(QPoint(at.x, at.y));
    // The result is the item's place counted from 1, so 退出, at index 2, gives 3. A dismissed menu
    // leaves chosen null, which matches no item and gives 0.
    for (std::size_t index = 0; index < items_.size(); ++index)
        if (items_[index] == chosen) return static_cast<int>(index) + 1;
    return 0;
}

QIcon ProgramIcon() {
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x5F, 0xBF));
    painter.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
    QPen pen(Qt::white, 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPolyline(QPolygonF({QPointF(34, 34), QPointF(64, 96), QPointF(94, 34)}));
    // Painting has to finish before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace vostrel::x11
