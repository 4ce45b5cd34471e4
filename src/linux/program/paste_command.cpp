/*
 * Carries a slot number from a short-lived command process to the running copy over the session
 * bus. The sender makes one blocking call and turns the reply into an exit code; the receiver is a
 * virtual object that checks the call, replies, and queues the paste callback. Both sides derive
 * the bus name from the display with PasteBusName and share the object path and interface
 * constants, so a change to any of these must reach both.
 */
#include "linux/program/paste_command.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>
#include <cstdio>

#include "core/shortcut.h"
#include "linux/program/command_line.h"
#include "linux/common/log.h"

namespace vostrel::program {

namespace {

constexpr int kReplyTimeoutMs = 10000;
const char kBadSlotError[] = "org.vostrel.Vostrel1.Error.BadSlot";

}  // namespace

int RunPasteCommand(int slot, const std::string& display) {
    // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[] = "vostrel";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "vostrel: no session bus, so no running copy can be asked to paste slot %d: %s\n", slot,
                     qUtf8Printable(bus.lastError().message()));
        return 1;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(PasteBusName(display)), QString::fromLatin1(kPasteObjectPath),
                                       QString::fromLatin1(kPasteInterface), QStringLiteral("Paste"));
    // A copy that does not run is not to be started by the bus.
    call.setAutoStartService(false);
    // An int is marshalled as D-Bus type "i", the only signature handleMessage accepts.
    call << slot;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return 0;
    const QString error = reply.errorName();
    // Either error means that nobody owns the name. Anything else, such as BadSlot or no reply
    // within kReplyTimeoutMs, takes the other branch.
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        std::fprintf(stderr, "vostrel: no running copy on display \"%s\" to paste slot %d\n", display.c_str(), slot);
    else
        std::fprintf(stderr, "vostrel: the running copy did not take the paste of slot %d: %s\n", slot,
                     qUtf8Printable(reply.errorMessage()));
    return 1;
}

PasteService::PasteService(const std::string& display, std::function<void(int slot)> paste)
    : name_(QString::fromStdString(PasteBusName(display))), paste_(std::move(paste)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The object goes up before the name, so a caller that finds the name also finds the object.
    // If the name is refused, the object is taken down again.
    if (!bus.registerVirtualObject(QString::fromLatin1(kPasteObjectPath), this)) return;
    registered_ = bus.registerService(name_);
    if (!registered_) bus.unregisterObject(QString::fromLatin1(kPasteObjectPath));
}

PasteService::~PasteService() {
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(name_);
    bus.unregisterObject(QString::fromLatin1(kPasteObjectPath));
}

QString PasteService::introspect(const QString& path) const {
    (void)path;
    return QStringLiteral(
               "  <interface name=\"%1\">\n"
               "    <method name=\"Paste\">\n"
               "      <arg name=\"slot\" type=\"i\" direction=\"in\"/>\n"
               "    </method>\n"
               "  </interface>\n")
        .arg(QString::fromLatin1(kPasteInterface));
}

bool PasteService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // D-Bus lets a call omit its interface, so an empty one is accepted.
    if (message.member() != QLatin1String("Paste") ||
        (!message.interface().isEmpty() && message.interface() != QLatin1String(kPasteInterface)))
        return false;
    const QList<QVariant> arguments = message.arguments();
    // A wrong count or type becomes slot 0, which the range check below refuses: Paste("3") has
    // signature "s" and gets BadSlot.
    const int slot = arguments.size() == 1 && message.signature() == QLatin1String("i") ? arguments[0].toInt() : 0;
    if (slot < 1 || slot > kSlotCount) {
        connection.send(message.createErrorReply(QString::fromLatin1(kBadSlotError),
                                                 QStringLiteral("Paste takes one slot number, 1 to %1").arg(kSlotCount)));
        // True although the call was refused: it has had its error reply.
        return true;
    }
    // The answer first, so that the command ends at once; the paste then runs from the
    // event loop like a hotkey's message.
    connection.send(message.createReply());
    qCDebug(common::lcHotKeys, "slot %d: the paste command asks for its paste", slot);
    // With this as context, a pending paste is dropped if the service is destroyed first.
    QTimer::singleShot(0, this, [this, slot] {
        if (paste_) paste_(slot);
    });
    return true;
}

}  // namespace vostrel::program
