/*
 * Turns key events into keysym calls on a desktop-portal session, which it opens when a key
 * arrives and none is under way. KeybdEvent queues the key; from Idle it sets off a chain of
 * asynchronous steps (version query, CreateSession, SelectDevices, Start), each begun by the
 * answer to the one before. Once started, SendNext drains the queue, one answered call after
 * another. A refusal, a failed send, a closed session and a lost portal all go through Ended,
 * which empties the queue and returns to Idle. The callbacks capture this and hang on context_, so
 * they must not outlive it.
 */
#include "linux/portal/remote_desktop_portal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdlib>

#include "linux/common/file_system.h"
#include "linux/common/keymap.h"
#include "linux/common/log.h"
#include "linux/portal/names.h"
#include "linux/portal/portal_request.h"

namespace vostrel::portal {

namespace {

const QString kInterface = QLatin1String(kRemoteDesktopPortal);
constexpr unsigned kKeyboardDevice = 1;
constexpr unsigned kPersistUntilRevoked = 2;
constexpr unsigned kFirstVersionThatPersists = 2;

// The counter gives each session of this run its own handle token: vostrel_keys_1, then
// vostrel_keys_2.
QString NextSessionToken() {
    static unsigned next = 0;
    return QStringLiteral("vostrel_keys_%1").arg(++next);
}

// A missing or unreadable file gives an empty token, which SelectDevices leaves out of its
// options. Trimming takes off the newline that WriteToken adds.
QString ReadToken() {
    const QString path = RemoteDesktopTokenFile();
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// An empty token leaves the stored one in place. Failures are silent: the running session does not
// depend on the file. QSaveFile replaces the old token only at commit, so an interrupted write
// does not leave half a token.
void WriteToken(const QString& token) {
    const QString path = RemoteDesktopTokenFile();
    if (path.isEmpty() || token.isEmpty()) return;
    if (!QDir().mkpath(QFileInfo(path).path())) return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    // Set before the write, so that the token goes into a file already limited to its owner.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(token.toUtf8() + '\n');
    file.commit();
}

}  // namespace

QString RemoteDesktopTokenFile() {
    const std::string folder = common::XdgUserFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), ".local/state");
    if (folder.empty()) return {};
    return QString::fromLocal8Bit(folder) + QStringLiteral("/vostrel/remote-desktop-token");
}

RemoteDesktopKeys::RemoteDesktopKeys(QDBusConnection bus)
    : bus_(std::move(bus)), context_(std::make_unique<QObject>()) {
    // When the portal goes (or another takes its name), no answer to a question and no
    // key of its session will come: all of it ends, and the next paste asks again.
    auto* portal = new QDBusServiceWatcher(QLatin1String(kPortalService), bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange);
    portalWatch_.reset(portal);
    QObject::connect(portal, &QDBusServiceWatcher::serviceOwnerChanged, portal,
                     [this](const QString&, const QString& oldOwner, const QString&) {
                         // An empty old owner means that the portal has just appeared, possibly
                         // started by our own call. Ending here would throw away the question that
                         // is waiting for it.
                         if (oldOwner.isEmpty()) return;
                         Ended();
                         // Replacing the object destroys the pending calls of the lost portal.
                         // This handler belongs to portalWatch_, not to context_, so it does not
                         // destroy itself while it runs.
                         context_ = std::make_unique<QObject>();
                     });
}

RemoteDesktopKeys::~RemoteDesktopKeys() {
    // The watch goes first, because its handler would create a new context_. Then the callbacks
    // that capture this go, and the session is closed last, while bus_ and session_ still exist.
    portalWatch_.reset();
    context_.reset();
    ClosePortalSessionAtExit(bus_, session_);
}

void RemoteDesktopKeys::KeybdEvent(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) {
    const std::uint32_t keysym = common::KeysymForVk(vk);
    if (keysym == 0) return;
    // Queued before the state is looked at, so the key that triggers Ask is itself kept. Of four
    // events that arrive in Idle, the first asks and the other three just wait behind it.
    keys_.push_back(Key{keysym, (flags & kKeyEventKeyUp) == 0});
    switch (state_) {
    case State::Idle: Ask(); break;
    case State::Asking: break;
    case State::Started: SendNext(); break;
    }
}

// The state alone is not enough: if attempt 1 ended and a new paste began attempt 2, the state is
// Asking again, and only the number turns away a late answer to attempt 1.
bool RemoteDesktopKeys::Asking(unsigned attempt) const {
    return state_ == State::Asking && attempt == attempt_;
}

void RemoteDesktopKeys::Ask() {
    state_ = State::Asking;
    // The answers of an attempt that has ended since are not looked at.
    const unsigned attempt = ++attempt_;
    // Whether the portal can remember the approval decides what SelectDevices asks for.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(PortalVersionQuery(kInterface)), context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(), [this, watcher, attempt] {
        watcher->deleteLater();
        if (!Asking(attempt)) return;
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // A failed query counts as version 0: the session is still asked for, but without
        // persistence.
        const unsigned version = reply.isError() ? 0 : reply.value().variant().toUInt();
        const QVariantMap options{{QStringLiteral("session_handle_token"), NextSessionToken()}};
        PortalRequest(bus_, context_.get(), kInterface, QStringLiteral("CreateSession"), {}, options,
                      [this, version, attempt](unsigned code, const QVariantMap& results) {
                          if (!Asking(attempt)) return;
                          if (code != kPortalSuccess) {
                              Refused();
                              return;
                          }
                          session_ = results.value(QStringLiteral("session_handle")).toString();
                          if (session_.isEmpty()) {
                              Refused();
                              return;
                          }
                          const QString session = session_;
                          // Watched before the next question, so that a close while the user
                          // decides is noticed too. The handler compares its own copy of the path,
                          // so a late signal from an earlier session does not end a newer one.
                          sessionWatch_ = WatchPortalSession(bus_, context_.get(), session, [this, session] {
                              if (session == session_) Ended();
                          });
                          SelectDevices(version, attempt);
                      });
    });
}

void RemoteDesktopKeys::SelectDevices(unsigned version, unsigned attempt) {
    QVariantMap options{{QStringLiteral("types"), kKeyboardDevice}};
    if (version >= kFirstVersionThatPersists) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        // Without a stored token the request still asks for persistence, so that Start may return
        // a first token.
        if (const QString token = ReadToken(); !token.isEmpty()) options.insert(QStringLiteral("restore_token"), token);
    }
    PortalRequest(bus_, context_.get(), kInterface, QStringLiteral("SelectDevices"),
                  {QVariant::fromValue(QDBusObjectPath(session_))}, options,
                  [this, version, attempt](unsigned code, const QVariantMap&) {
                      if (!Asking(attempt)) return;
                      if (code != kPortalSuccess) {
                          Refused();
                          return;
                      }
                      Start(version, attempt);
                  });
}

void RemoteDesktopKeys::Start(unsigned version, unsigned attempt) {
    PortalRequest(bus_, context_.get(), kInterface, QStringLiteral("Start"),
                  {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {},
                  [this, version, attempt](unsigned code, const QVariantMap& results) {
                      if (!Asking(attempt)) return;
                      // Success alone does not mean that the keyboard was granted. The devices are
                      // a bit set: 3 contains bit 1 and passes, while 2 or a missing value (read
                      // as 0) counts as a refusal.
                      if (code != kPortalSuccess ||
                          (results.value(QStringLiteral("devices")).toUInt() & kKeyboardDevice) == 0) {
                          Refused();
                          return;
                      }
                      if (version >= kFirstVersionThatPersists)
                          WriteToken(results.value(QStringLiteral("restore_token")).toString());
                      // The state must change before SendNext, which does nothing in any other
                      // state. The keys held since Ask now go out.
                      state_ = State::Started;
                      SendNext();
                  });
}

void RemoteDesktopKeys::Refused() {
    // That paste does nothing; the next one asks again.
    qCWarning(common::lcPaste, "the desktop did not start the remote-desktop session (declined, or the portal failed): "
                               "the paste's keystroke is dropped; the next paste asks again");
    // Copied because Ended clears session_. It is empty when CreateSession itself failed, and then
    // there is nothing to close.
    const QString session = session_;
    Ended();
    if (!session.isEmpty()) ClosePortalSession(bus_, context_.get(), session, nullptr);
}

void RemoteDesktopKeys::SendNext() {
    // The portal may handle calls side by side: each key waits for the answer to the one
    // before it, so that they reach the desktop in order.
    if (sending_ || state_ != State::Started || keys_.empty()) return;
    const Key key = keys_.front();
    keys_.pop_front();
    sending_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       kInterface, QStringLiteral("NotifyKeyboardKeysym"));
    // The casts choose the D-Bus types of the arguments, a signed keysym and an unsigned key
    // state; the call has to match the method's signature.
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << static_cast<int>(key.keysym)
         << static_cast<unsigned>(key.down ? 1 : 0);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(), [this, watcher] {
        watcher->deleteLater();
        // Cleared before SendNext, which would otherwise return at its first check and leave the
        // rest of the queue unsent.
        sending_ = false;
        if (watcher->isError()) {
            // The session is gone: the next paste asks for a new one.
            Ended();
            return;
        }
        SendNext();
    });
}

// The common reset, harmless to repeat. The queue is emptied so that the rest of a broken paste
// does not go into a later session. It does not close the session at the portal; Refused does that
// itself.
void RemoteDesktopKeys::Ended() {
    keys_.clear();
    sending_ = false;
    state_ = State::Idle;
    session_.clear();
    // Deleted later, not at once, because Ended may be running inside this watch's own Closed
    // handler.
    if (sessionWatch_ != nullptr) sessionWatch_->deleteLater();
    sessionWatch_ = nullptr;
}

}  // namespace vostrel::portal
