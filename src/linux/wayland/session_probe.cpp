/*
 * Gathers what the session offers into one SessionFacts, which ChooseMechanisms reads. The checks
 * run from the cheapest to the slowest: the environment, one round trip to the compositor, the
 * names on the session bus, then the portal's versions. An early return leaves the later facts at
 * their initial values. ProbeSession blocks its caller throughout.
 */
#include "linux/wayland/session_probe.h"

#include <wayland-client.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <cstdlib>
#include <sys/stat.h>

namespace vostrel::wayland {

namespace {

constexpr int kPortalTimeoutMs = 3000;

void AddGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    static_cast<std::set<std::string>*>(data)->insert(interface);
}
void RemoveGlobal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{AddGlobal, RemoveGlobal};

// The compositor's globals, or false when no compositor answers.
bool ReadGlobals(std::set<std::string>& globals) {
    // The compositor announces its globals when the registry is created, so a single round trip is
    // enough to have them all in the set.
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    const bool ok = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return ok;
}

// Tells only that a socket exists at the path, not that a program listens on it.
bool IsSocket(const char* path) {
    struct stat info {};
    return path != nullptr && *path != '\0' && ::stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Returns 0 when the portal lacks the interface, answers with an error or stays silent for
// kPortalTimeoutMs.
unsigned PortalVersion(const QString& interface) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << QStringLiteral("version");
    const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kPortalTimeoutMs);
    if (!reply.isValid()) return 0;
    return reply.value().variant().toUInt();
}

}  // namespace

SessionFacts ProbeSession() {
    SessionFacts facts;
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    // Without this check wl_display_connect would fall back to its default socket name and could
    // find a compositor this session does not use.
    if (waylandDisplay == nullptr || *waylandDisplay == '\0') return facts;
    facts.wayland = ReadGlobals(facts.globals);
    if (!facts.wayland) return facts;
    facts.swaySocket = IsSocket(std::getenv("SWAYSOCK"));
    if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP")) facts.currentDesktop = desktop;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusConnectionInterface* names = bus.interface();
        for (const QString& name : names->registeredServiceNames().value()) facts.busNames.insert(name.toStdString());
        // An activatable service need not be running yet: the first call to it starts it.
        const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
        if (activatable.isValid())
            for (const QString& name : activatable.value()) facts.activatableNames.insert(name.toStdString());
        const bool portal = facts.busNames.count("org.freedesktop.portal.Desktop") != 0 ||
                            facts.activatableNames.count("org.freedesktop.portal.Desktop") != 0;
        // A version query can start the portal and wait up to three seconds. A first choice from
        // the facts so far shows whether the answer could matter.
        SessionChoice sofar = ChooseMechanisms(facts);
        if (portal && sofar.hotKeys != HotKeyMechanism::SwayIpc && sofar.hotKeys != HotKeyMechanism::KGlobalAccel)
            facts.globalShortcutsPortalVersion = PortalVersion(QStringLiteral("org.freedesktop.portal.GlobalShortcuts"));
        if (portal && sofar.keys == PasteKeysMechanism::XTest)
            facts.remoteDesktopPortalVersion = PortalVersion(QStringLiteral("org.freedesktop.portal.RemoteDesktop"));
    }
    return facts;
}

}  // namespace vostrel::wayland
