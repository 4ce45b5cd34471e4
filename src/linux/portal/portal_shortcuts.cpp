#include "linux/portal/portal_shortcuts.h"

#include <xkbcommon/xkbcommon.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QList>
#include <QTimer>
#include <array>
#include <utility>

#include "linux/common/keymap.h"
#include "linux/common/log.h"
#include "linux/portal/names.h"
#include "linux/portal/portal_request.h"

namespace vostrel::portal {

namespace {

const QString kInterface = QLatin1String(kGlobalShortcutsPortal);
// One session per program: the same token in every run.
const QString kSessionToken = QStringLiteral("vostrel");

// One element of the portal's a(sa{sv}) list of shortcuts.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<Shortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QVariant ShortcutsArgument(const std::map<std::int32_t, QString>& triggers) {
    ShortcutList list;
    for (const auto& [id, trigger] : triggers)
        list.append(Shortcut{PortalShortcutId(id),
                             {{QStringLiteral("description"), QStringLiteral("Vostrel: paste a slot's text")},
                              {QStringLiteral("preferred_trigger"), trigger}}});
    return QVariant::fromValue(list);
}

// Why a Response's code is no success.
QString Declined(const char* step, unsigned code) {
    return QStringLiteral("the portal's %1 %2").arg(QLatin1String(step),
        code == 1 ? QStringLiteral("was declined (the user cancelled)")
                  : QStringLiteral("failed or was refused (response %1)").arg(code));
}

}  // namespace

}  // namespace vostrel::portal

Q_DECLARE_METATYPE(vostrel::portal::Shortcut)

namespace vostrel::portal {

QString PortalTrigger(std::uint32_t modifiers, std::uint32_t key) {
    if (key == 0 || key > 0xFF) return {};
    const std::uint32_t keysym = common::KeysymForVk(static_cast<std::uint8_t>(key));
    if (keysym == 0) return {};
    std::array<char, 64> name{};
    if (xkb_keysym_get_name(keysym, name.data(), name.size()) <= 0) return {};
    QString trigger;
    if (modifiers & kModControl) trigger += QStringLiteral("CTRL+");
    if (modifiers & kModAlt) trigger += QStringLiteral("ALT+");
    if (modifiers & kModShift) trigger += QStringLiteral("SHIFT+");
    return trigger + QString::fromLatin1(name.data());
}

QString PortalShortcutId(std::int32_t id) { return QStringLiteral("vostrel-hotkey-%1").arg(id); }

PortalShortcuts::PortalShortcuts(common::HotKeyPressed pressed, QDBusConnection bus)
    : pressed_(std::move(pressed)),
      bus_(std::move(bus)),
      context_(std::make_unique<QObject>()),
      requests_(std::make_unique<QObject>()) {
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<ShortcutList>();
    auto* activated = new PortalSignal(context_.get());
    activated->onActivated = [this](const QDBusObjectPath& session, const QString& shortcut) {
        Activated(session.path(), shortcut);
    };
    // A press comes from the portal only: any other program on the bus could send a
    // signal of that name, and it would paste.
    bus_.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath), kInterface, QStringLiteral("Activated"),
                 activated,
                 SLOT(Activated(QDBusMessage)));
    // The portal going (or another taking its name) ends its requests and sessions
    // without a word.
    auto* portal = new QDBusServiceWatcher(QLatin1String(kPortalService), bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, context_.get());
    QObject::connect(portal, &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                     [this](const QString&, const QString& oldOwner, const QString&) {
                         if (!oldOwner.isEmpty()) PortalGone();
                     });
}

PortalShortcuts::~PortalShortcuts() {
    // No answer is wanted any more; the session goes before the program does (the portal
    // would also close it when the program leaves the bus).
    requests_.reset();
    context_.reset();
    ClosePortalSessionAtExit(bus_, session_);
}

bool PortalShortcuts::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    const QString trigger = PortalTrigger(modifiers, key);
    if (trigger.isEmpty()) {
        common::LogRefusedHotKey(kHotKeysName, id, modifiers, key,
                                 QString::fromLatin1(key == 0 ? "no key" : "the key has no name in the portal's shortcuts"));
        return false;
    }
    // As with any system's hotkeys, a combination has one owner.
    for (const auto& [other, held] : wanted_)
        if (other != id && held == trigger) {
            common::LogRefusedHotKey(kHotKeysName, id, modifiers, key, QStringLiteral("another slot of this program holds ") + trigger);
            return false;
        }
    wanted_[id] = trigger;
    words_[id] = common::HotKeyInWords(id, modifiers, key);
    qCDebug(common::lcHotKeys).noquote() << words_[id] << "asked of the portal as" << trigger;
    Changed();
    return true;
}

bool PortalShortcuts::UnregisterHotKey(std::int32_t id) {
    if (wanted_.erase(id) == 0) return false;
    Changed();
    return true;
}

void PortalShortcuts::Changed() {
    changed_ = true;
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, context_.get(), [this] {
        scheduled_ = false;
        Bind();
    });
}

void PortalShortcuts::Bind() {
    // A change made while the portal works on the last one is bound when it is done.
    // Only a change asks: a set the desktop declined is not asked for again on its own.
    if (busy_ || !changed_) return;
    changed_ = false;
    if (wanted_ == bound_ && (!session_.isEmpty() || wanted_.empty())) return;
    busy_ = true;
    const std::map<std::int32_t, QString> wanted = wanted_;

    const auto create = [this, wanted] {
        if (wanted.empty()) {
            Bound(true);
            return;
        }
        const QVariant shortcuts = ShortcutsArgument(wanted);
        // KDE's backend of Plasma 5.27 takes the shortcuts only here; the others take
        // them from BindShortcuts.
        const QVariantMap options{{QStringLiteral("session_handle_token"), kSessionToken},
                                  {QStringLiteral("shortcuts"), shortcuts}};
        PortalRequest(bus_, requests_.get(), kInterface, QStringLiteral("CreateSession"), {}, options,
                      [this, wanted, shortcuts](unsigned code, const QVariantMap& results) {
                          if (code != kPortalSuccess) {
                              NotBound(wanted, Declined("CreateSession", code));
                              Bound(false);
                              return;
                          }
                          session_ = results.value(QStringLiteral("session_handle")).toString();
                          if (session_.isEmpty()) session_ = PortalObjectPath(bus_, "session", kSessionToken);
                          WatchSession();
                          PortalRequest(bus_, requests_.get(), kInterface, QStringLiteral("BindShortcuts"),
                                        {QVariant::fromValue(QDBusObjectPath(session_)), shortcuts, QString()}, {},
                                        [this, wanted](unsigned bindCode, const QVariantMap&) {
                                            if (bindCode == kPortalSuccess) {
                                                bound_ = wanted;
                                                qCDebug(common::lcHotKeys) << "the portal bound" << wanted.size()
                                                                           << "shortcuts";
                                            } else {
                                                NotBound(wanted, Declined("BindShortcuts", bindCode));
                                            }
                                            Bound(bindCode == kPortalSuccess);
                                        });
                      });
    };

    // A session binds once: the old one goes first, and frees the token for the new one.
    const QString old = ForgetSession();
    if (old.isEmpty())
        create();
    else
        ClosePortalSession(bus_, requests_.get(), old, create);
}

void PortalShortcuts::NotBound(const std::map<std::int32_t, QString>& triggers, const QString& reason) const {
    for (const auto& [id, trigger] : triggers) {
        const auto words = words_.find(id);
        qCWarning(common::lcHotKeys).noquote() << QStringLiteral("%1 not registered (%2): %3; asked again at the next 保存")
                                                      .arg(words != words_.end() ? words->second : trigger,
                                                           QLatin1String(kHotKeysName), reason);
    }
}

void PortalShortcuts::WatchSession() {
    const QString session = session_;
    sessionWatch_ = WatchPortalSession(bus_, requests_.get(), session, [this, session] {
        // The desktop ended the session: its shortcuts are gone; the next change binds
        // them again.
        if (session_ != session) return;
        NotBound(bound_, QStringLiteral("lost: the desktop closed the portal's session"));
        ForgetSession();
    });
}

QString PortalShortcuts::ForgetSession() {
    if (sessionWatch_ != nullptr) sessionWatch_->deleteLater();
    sessionWatch_ = nullptr;
    bound_.clear();
    return std::exchange(session_, QString());
}

void PortalShortcuts::Bound(bool ok) {
    busy_ = false;
    if (!ok && !session_.isEmpty()) {
        // A session without its shortcuts serves nothing.
        ClosePortalSession(bus_, requests_.get(), ForgetSession(), nullptr);
    }
    if (changed_) Bind();
}

void PortalShortcuts::PortalGone() {
    // No answer to what was asked will come, and the session went with the portal.
    NotBound(busy_ ? wanted_ : bound_, QStringLiteral("lost: the portal left the session bus"));
    ForgetSession();
    requests_ = std::make_unique<QObject>();
    const bool waiting = busy_;
    busy_ = false;
    // A change that waited for the lost answer is asked for now, once.
    if (waiting && changed_) Bind();
}

void PortalShortcuts::Activated(const QString& session, const QString& shortcut) {
    if (session.isEmpty() || session != session_) return;
    for (const auto& [id, trigger] : bound_)
        if (PortalShortcutId(id) == shortcut && wanted_.count(id) != 0) {
            common::LogPressed(kHotKeysName, id);
            pressed_(id);
            return;
        }
}

}  // namespace vostrel::portal
