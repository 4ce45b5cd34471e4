// Global hotkeys through xdg-desktop-portal's GlobalShortcuts interface.
//
// The portal binds a session's shortcuts as a whole, and newer portals let a session bind
// only once: so the service keeps the set of wanted shortcuts, and every change to it
// closes the session and binds the whole set in a new one, under the same fixed session
// token. Changes that come together (a save registers every slot in a row) are bound
// together, once the event loop runs again. Registration cannot wait for the desktop's
// answer (it may show a dialog): a key the service can express is accepted at once, and
// one the desktop then declines simply never fires. A set that the desktop declined, or
// that was lost with the portal, is asked for again at the next change (a save), never
// on the service's own.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

#include "core/system.h"
#include "linux/common/hotkey_callbacks.h"

namespace vostrel::portal {

// The trigger text of freedesktop.org's shortcut syntax ("CTRL+SHIFT+F2", "ALT+a") for the
// hotkey service's modifiers and a Windows key code; empty when the key has no keysym.
QString PortalTrigger(std::uint32_t modifiers, std::uint32_t key);

// The shortcut's identifier for a hotkey identifier: the same for the same slot in every
// run, so that the desktop keeps a user's changes to it.
QString PortalShortcutId(std::int32_t id);

class PortalShortcuts : public IHotKeyService {
public:
    explicit PortalShortcuts(common::HotKeyPressed pressed, QDBusConnection bus = QDBusConnection::sessionBus());
    // Closes the session: the desktop drops its shortcuts.
    ~PortalShortcuts() override;
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    bool UnregisterHotKey(std::int32_t id) override;

private:
    void Changed();
    void Bind();
    void PortalGone();
    void WatchSession();
    // Drops the open session from this side (its watch, what it holds); returns its path.
    QString ForgetSession();
    void Bound(bool ok);
    // A warning for each of the shortcuts that the desktop did not bind, or dropped.
    void NotBound(const std::map<std::int32_t, QString>& triggers, const QString& reason) const;
    void Activated(const QString& session, const QString& shortcut);

    common::HotKeyPressed pressed_;
    QDBusConnection bus_;
    std::unique_ptr<QObject> context_;      // owns the lasting subscriptions
    std::unique_ptr<QObject> requests_;     // owns the pending calls and the session's watch
    std::map<std::int32_t, QString> wanted_;  // hotkey identifier -> trigger
    std::map<std::int32_t, QString> bound_;   // what the open session holds
    std::map<std::int32_t, QString> words_;   // hotkey identifier -> the hotkey in words, for the log
    QString session_;       // the open session's path, empty when none is open
    QPointer<QObject> sessionWatch_;  // the subscription to its Closed signal
    bool scheduled_ = false;  // a Bind waits for the event loop
    bool changed_ = false;    // the wanted set changed since the last Bind
    bool busy_ = false;       // a session is being closed, created or bound
};

}  // namespace vostrel::portal
