/*
 * Collects what the session offers in one pass: the environment, the compositor's globals and the
 * names on the session bus. Without WAYLAND_DISPLAY, or when no compositor answers, it returns
 * early with wayland false, and Choose then leaves everything to X11. The portal itself is not
 * called here: the facts only carry a function that a rule may run later.
 */
#include "linux/session/session_probe.h"

#include <wayland-client.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <cstdlib>
#include <sys/stat.h>

#include "linux/common/log.h"
#include "linux/common/owners.h"
#include "linux/portal/portal_request.h"

namespace vostrel::session {

namespace {

// Bounds how long a rule can hold up the start, since the portal is called with QDBus::Block.
constexpr int kPortalTimeoutMs = 3000;

// Runs during the roundtrip in ReadGlobals, with that function's set as data. An interface
// announced several times, as wl_output is with several screens, leaves one entry.
void AddGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    static_cast<std::set<std::string>*>(data)->insert(interface);
}
// The listener needs a handler for both of the registry's events. The set is a snapshot, so a
// global that goes is not taken out.
void RemoveGlobal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{AddGlobal, RemoveGlobal};

// The compositor's globals, or false when no compositor answers.
bool ReadGlobals(std::set<std::string>& globals) {
    // A null name lets libwayland find the display from the environment.
    const common::Owned<wl_display, wl_display_disconnect> display(wl_display_connect(nullptr));
    if (display == nullptr) return false;
    // Destroyed before the connection goes.
    const common::Owned<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
    // The compositor announces its globals before it answers the roundtrip's sync, so the set is
    // filled when this returns. A negative result means that the connection failed.
    return wl_display_roundtrip(display.get()) >= 0;
}

// Null, empty and missing paths all give false. stat follows symbolic links, so a link to a socket
// counts as one.
bool IsSocket(const char* path) {
    struct stat info {};
    return path != nullptr && *path != '\0' && ::stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

// An error or a timeout gives 0, the same as a reply that holds no number; only the debug line
// tells them apart.
unsigned PortalVersion(const char* interface) {
    const QDBusReply<QDBusVariant> reply =
        QDBusConnection::sessionBus().call(portal::PortalVersionQuery(QLatin1String(interface)), QDBus::Block, kPortalTimeoutMs);
    const unsigned version = reply.isValid() ? reply.value().variant().toUInt() : 0;
    qCDebug(common::lcSession).noquote() << "the portal's" << interface << "version:"
                                         << (reply.isValid() ? QString::number(version) : reply.error().message());
    return version;
}

}  // namespace

SessionFacts ProbeSession() {
    SessionFacts facts;
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (waylandDisplay == nullptr || *waylandDisplay == '\0') {
        qCDebug(common::lcSession) << "no WAYLAND_DISPLAY: an X11 session";
        return facts;
    }
    facts.wayland = ReadGlobals(facts.globals);
    if (!facts.wayland) {
        qCWarning(common::lcSession) << "WAYLAND_DISPLAY is" << waylandDisplay
                                     << "but no compositor answers there: everything through X11";
        return facts;
    }
    const char* swaySocket = std::getenv("SWAYSOCK");
    facts.swaySocket = IsSocket(swaySocket);
    if (swaySocket != nullptr && *swaySocket != '\0' && !facts.swaySocket)
        qCWarning(common::lcSession) << "SWAYSOCK names" << swaySocket << "which is no socket: sway's IPC is not used";
    if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP")) facts.currentDesktop = desktop;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusConnectionInterface* names = bus.interface();
        for (const QString& name : names->registeredServiceNames().value()) facts.busNames.insert(name.toStdString());
        // Names that the bus could start on demand, which the list of registered names leaves out
        // while they are not running.
        const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
        if (activatable.isValid())
            for (const QString& name : activatable.value()) facts.activatableNames.insert(name.toStdString());
        // A portal that runs or can be started is enough. Only the function is stored, so the
        // blocking query waits until a rule calls it; left empty, it stands for no portal, as the
        // debug line below reads it.
        if (facts.busNames.count(portal::kPortalService) != 0 || facts.activatableNames.count(portal::kPortalService) != 0)
            facts.portalVersion = PortalVersion;
    } else {
        qCDebug(common::lcSession).noquote() << "no session bus:" << bus.lastError().message();
    }
    // The last four texts go in through a single arg call, so that something like "%5" inside the
    // socket's path is not taken for a placeholder.
    qCDebug(common::lcSession).noquote() << QStringLiteral("Wayland display %1 with %2 globals; SWAYSOCK %3%4; "
                                                           "XDG_CURRENT_DESKTOP \"%5\"; portal %6")
                                                .arg(QString::fromLocal8Bit(waylandDisplay))
                                                .arg(facts.globals.size())
                                                .arg(QString::fromLocal8Bit(swaySocket != nullptr ? swaySocket : "unset"),
                                                     QLatin1String(facts.swaySocket ? " (a socket)" : ""),
                                                     QString::fromStdString(facts.currentDesktop),
                                                     QLatin1String(facts.portalVersion ? "on the bus" : "absent"));
    return facts;
}

}  // namespace vostrel::session
