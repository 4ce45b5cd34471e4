/*
 * Carries calls to the desktop portal over D-Bus and turns its later signals into callbacks. A
 * request gets a token, the token gives the path to listen on, and either a Response there or a
 * failed call runs the answer. Receivers and watchers are children of the caller's object,
 * directly or through one another, so deleting that object drops what is pending. Only the close
 * at exit blocks.
 */
#include "linux/portal/portal_request.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <memory>

namespace vostrel::portal {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

QString NextRequestToken() {
    // Counts up through the run (vostrel_1, vostrel_2), so that requests under way at the same
    // time do not share a path.
    static unsigned next = 0;
    return QStringLiteral("vostrel_%1").arg(++next);
}

}  // namespace

QDBusMessage PortalVersionQuery(const QString& interface) {
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    return get;
}

QString PortalSenderPart(const QDBusConnection& bus) {
    QString name = bus.baseService();
    if (name.startsWith(QLatin1Char(':'))) name.remove(0, 1);
    // An element of an object path may hold only letters, digits and underscores.
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}

// For connection :1.42, kind "request" and token vostrel_1 the path is
// /org/freedesktop/portal/desktop/request/1_42/vostrel_1.
QString PortalObjectPath(const QDBusConnection& bus, const char* kind, const QString& token) {
    return QStringLiteral("%1/%2/%3/%4")
        .arg(QLatin1String(kPortalPath), QLatin1String(kind), PortalSenderPart(bus), token);
}

// A receiver has just the callback of its own subscription set, so the slots test for an empty
// one.
void PortalSignal::Response(uint code, const QVariantMap& results) {
    if (onResponse) onResponse(code, results);
}

void PortalSignal::Activated(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // With fewer than two arguments the session or the shortcut is missing, and the message is
    // dropped.
    if (!onActivated || arguments.size() < 2) return;
    onActivated(arguments.at(0).value<QDBusObjectPath>(), arguments.at(1).toString());
}

void PortalSignal::Closed(const QVariantMap& details) {
    if (onClosed) onClosed(details);
}

void PortalRequest(QDBusConnection bus, QObject* owner, const QString& interface, const QString& method,
                   QVariantList args, QVariantMap options, PortalAnswer answer) {
    const QString token = NextRequestToken();
    const QString path = PortalObjectPath(bus, "request", token);
    // Replaces a handle_token already in options: the token sent must be the one the subscribed
    // path was built from.
    options.insert(QStringLiteral("handle_token"), token);

    // Whichever comes first, the Response or a failed call, answers; then the
    // subscription goes (deleting the receiver ends it).
    auto* signal = new PortalSignal(owner);
    const QPointer<PortalSignal> alive(signal);
    // Needed beside deleteLater, which leaves the receiver alive until the event loop runs again:
    // a second answer could still arrive before then.
    auto answered = std::make_shared<bool>(false);
    signal->onResponse = [signal, answered, answer](unsigned code, const QVariantMap& results) {
        if (*answered) return;
        *answered = true;
        // Not a plain delete, because this runs inside the receiver's own slot, in a callback that
        // it holds.
        signal->deleteLater();
        answer(code, results);
    };
    // Only the portal's own answers count: a signal of the same name from any other
    // program on the bus is not one.
    bus.connect(QLatin1String(kPortalService), path, kRequestInterface, QStringLiteral("Response"), signal,
                SLOT(Response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       interface, method);
    // The options are the last argument of the method, after the caller's own.
    args.append(options);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), signal);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, signal, [alive, watcher] {
        watcher->deleteLater();
        // A reply without an error only means that the request was taken on; the Response brings
        // the result.
        if (alive.isNull() || !watcher->isError()) return;
        // The portal never made the request: no Response will come.
        alive->onResponse(kPortalFailed, {});
    });
}

PortalSignal* WatchPortalSession(QDBusConnection bus, QObject* owner, const QString& session,
                                 std::function<void()> closed) {
    auto* signal = new PortalSignal(owner);
    // The receiver stays after Closed has arrived, so the caller has to delete it.
    signal->onClosed = [closed](const QVariantMap&) { closed(); };
    bus.connect(QLatin1String(kPortalService), session, kSessionInterface, QStringLiteral("Closed"), signal,
                SLOT(Closed(QVariantMap)));
    return signal;
}

void ClosePortalSession(QDBusConnection bus, QObject* owner, const QString& session, std::function<void()> done) {
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), session,
                                                             kSessionInterface, QStringLiteral("Close"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, done] {
        // The reply is not tested for an error, so done runs after a failed close too, and a
        // caller that waits to open its next session can go on.
        watcher->deleteLater();
        if (done) done();
    });
}

void ClosePortalSessionAtExit(QDBusConnection bus, const QString& session) {
    constexpr int kTimeoutMs = 1000;
    if (session.isEmpty()) return;
    const QDBusMessage close = QDBusMessage::createMethodCall(QLatin1String(kPortalService), session,
                                                              kSessionInterface, QStringLiteral("Close"));
    // Blocking needs no running event loop, which may have ended by now; the reply is not looked
    // at, and the wait ends after 1000 ms.
    bus.call(close, QDBus::Block, kTimeoutMs);
}

}  // namespace vostrel::portal
