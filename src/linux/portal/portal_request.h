// The request and session plumbing that xdg-desktop-portal's interfaces share. A call
// that may show a dialog returns at once with a Request object's path; its answer comes
// later as that object's Response signal. The path is predictable from the bus's unique
// name and a token of ours, so the signal is subscribed BEFORE the call goes out and no
// answer can slip by. Nothing here waits: every answer arrives through the event loop.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

namespace vostrel::portal {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// A Response's code: 0 success, 1 cancelled by the user, 2 ended otherwise. A call the
// portal refuses outright is reported as kPortalFailed as well.
inline constexpr unsigned kPortalSuccess = 0;
inline constexpr unsigned kPortalFailed = 2;

using PortalAnswer = std::function<void(unsigned code, const QVariantMap& results)>;

// The question for the version of one of the portal's interfaces (the property
// "version"); its answer is a variant holding the number, an error where the portal has
// no such interface.
QDBusMessage PortalVersionQuery(const QString& interface);

// The bus's unique name as portal object paths spell it (":1.42" -> "1_42").
QString PortalSenderPart(const QDBusConnection& bus);
// The path of the request (kind "request") or session (kind "session") that the token
// names for this connection.
QString PortalObjectPath(const QDBusConnection& bus, const char* kind, const QString& token);

// Receives the D-Bus signals that the portal mechanisms listen to and hands them to
// plain callbacks. One per subscription; deleting it ends the subscription.
class PortalSignal : public QObject {
    Q_OBJECT
public:
    explicit PortalSignal(QObject* parent) : QObject(parent) {}

    std::function<void(unsigned, const QVariantMap&)> onResponse;
    std::function<void(const QDBusObjectPath& session, const QString& shortcut)> onActivated;
    std::function<void(const QVariantMap&)> onClosed;

public Q_SLOTS:
    void Response(uint code, const QVariantMap& results);
    // GlobalShortcuts' Activated (session, shortcut id, timestamp, options). Taken as the
    // whole message: QtDBus does not match a slot of those four types to the signal.
    void Activated(const QDBusMessage& message);
    void Closed(const QVariantMap& details);
};

// Calls method(args..., options) on the portal's interface with a fresh handle_token in
// options, and runs answer once with the Response (or with kPortalFailed when the call
// itself fails). The subscription lives in a child of owner: once owner is gone, the
// answer is never run.
void PortalRequest(QDBusConnection bus, QObject* owner, const QString& interface, const QString& method,
                   QVariantList args, QVariantMap options, PortalAnswer answer);

// Runs closed once the portal ends the session of its own accord (the desktop or the user
// ended it; a Close of ours is not reported). The subscription lasts until the returned
// object, a child of owner, is deleted.
PortalSignal* WatchPortalSession(QDBusConnection bus, QObject* owner, const QString& session,
                                 std::function<void()> closed);

// Closes a portal session (org.freedesktop.portal.Session.Close) without waiting, and
// runs done (if any) once the portal has answered.
void ClosePortalSession(QDBusConnection bus, QObject* owner, const QString& session, std::function<void()> done);

// Closes a session as the program ends: waits for the portal a moment at most (it would
// also close the session once the program has left the bus).
void ClosePortalSessionAtExit(QDBusConnection bus, const QString& session);

}  // namespace vostrel::portal
