// The paste keystroke through xdg-desktop-portal's RemoteDesktop interface: a session
// with a keyboard device, and keys sent as keysyms (NotifyKeyboardKeysym), so that a
// layout without a Latin V still pastes.
//
// The desktop asks the user before it starts such a session. The program asks at its
// first paste, not at start, and keeps the session for the rest of the run. The keys of a
// paste that come while the user decides are held, and sent in order once the session
// has started; if the user refuses, they are dropped (that paste does nothing) and the
// next paste asks again. A session or a question that the portal takes with it when it
// goes ends the same way. Where the portal can remember the approval (version 2 and
// later), the token that restores it is kept in the user's state folder.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>

#include "core/system.h"

namespace vostrel::portal {

// Where the restore token lives: $XDG_STATE_HOME/vostrel, by default
// ~/.local/state/vostrel; empty when neither variable is set.
QString RemoteDesktopTokenFile();

class RemoteDesktopKeys : public IKeyInjector {
public:
    explicit RemoteDesktopKeys(QDBusConnection bus = QDBusConnection::sessionBus());
    ~RemoteDesktopKeys() override;
    RemoteDesktopKeys(const RemoteDesktopKeys&) = delete;
    RemoteDesktopKeys& operator=(const RemoteDesktopKeys&) = delete;

    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) override;

private:
    enum class State { Idle, Asking, Started };
    struct Key {
        std::uint32_t keysym;
        bool down;
    };

    void Ask();
    bool Asking(unsigned attempt) const;
    void SelectDevices(unsigned version, unsigned attempt);
    void Start(unsigned version, unsigned attempt);
    void Refused();
    void SendNext();
    void Ended();

    QDBusConnection bus_;
    std::unique_ptr<QObject> portalWatch_;  // the watch on the portal's bus name
    std::unique_ptr<QObject> context_;  // owns the subscriptions and pending calls
    State state_ = State::Idle;
    unsigned attempt_ = 0;  // counts the questions asked
    QString session_;
    QPointer<QObject> sessionWatch_;  // the subscription to its Closed signal
    std::deque<Key> keys_;  // waiting for the session, or for the key before them
    bool sending_ = false;  // a key is on its way: the next one waits for its answer
};

}  // namespace vostrel::portal
