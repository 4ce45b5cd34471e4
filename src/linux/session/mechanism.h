// What a mechanism of a Wayland session is to the choice and the assembly: its name, the
// rule by which the session offers it, and how it is made. Each part (sway/, kde/,
// gnome/, portal/, wayland/) describes its own mechanisms in these terms; the order in
// which they are tried is one list (mechanism_order.cpp). Plain code, apart from the
// services that the makers give.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/system.h"
#include "linux/common/hotkey_callbacks.h"
#include "linux/common/paste_target.h"
#include "linux/common/selection_owner.h"
#include "linux/common/text_case.h"

namespace vostrel::session {

struct SessionFacts {
    bool wayland = false;         // WAYLAND_DISPLAY is set and its compositor answered
    bool swaySocket = false;      // SWAYSOCK names a socket
    std::string currentDesktop;   // XDG_CURRENT_DESKTOP, as given (colon-separated)
    std::set<std::string> busNames;          // names owned on the session bus now
    std::set<std::string> activatableNames;  // names the bus can start on demand
    std::set<std::string> globals;            // the compositor's global interfaces
    // The version of one of the portal's interfaces, 0 when it has none; unset: no
    // portal. Asked only when the choice comes to a portal's mechanism: the portal's
    // service is started on demand and may take its time.
    std::function<unsigned(const char* interface)> portalVersion;

    // Whether the desktop list names the desktop, case-insensitively.
    bool DesktopIs(const std::string& name) const {
        const std::string wanted = common::AsciiLower(name);
        std::size_t start = 0;
        while (start <= currentDesktop.size()) {
            std::size_t end = currentDesktop.find(':', start);
            if (end == std::string::npos) end = currentDesktop.size();
            if (common::AsciiLower(currentDesktop.substr(start, end - start)) == wanted) return true;
            start = end + 1;
        }
        return false;
    }
    bool OnBus(const char* name) const { return busNames.count(name) != 0; }
    bool Startable(const char* name) const { return activatableNames.count(name) != 0; }
    bool HasGlobal(const char* interface) const { return globals.count(interface) != 0; }
    unsigned PortalVersion(const char* interface) const { return portalVersion ? portalVersion(interface) : 0; }
};

// The focused window's application as a session's mechanism tells it.
using FocusSource = std::function<common::FocusedWindow()>;

// The mechanism that serves each function, by name ("sway-ipc", "x11"...): what was
// chosen, or what started.
struct SessionChoice {
    std::string hotKeys;
    std::string clipboard;
    std::string keys;
    std::string focus;
};

// Whether the session offers a mechanism. passedOver: why a mechanism that the desktop
// points to (its own) is not offered, said in the log; empty for the others.
struct Offer {
    bool offered = false;
    std::string passedOver;
};

// A mechanism as it was made: the service, or nullptr and why it did not start.
template <class Service>
struct Made {
    std::unique_ptr<Service> service;
    std::string failure;
};

// The X11 services (through Xwayland in a Wayland session): what serves where the
// session offers nothing else, or where its mechanism does not start.
struct X11Services {
    IHotKeyService& hotKeys;
    common::SelectionOwner& selection;
    IKeyInjector& keys;
    // The focused X window's application.
    FocusSource focusedWindow;
    // Whether an Xwayland window has the keyboard focus.
    std::function<bool()> xWindowFocused;
    // Has `last` run just before the process ends on a lost X connection (which touches no
    // X): what a mechanism must undo even then.
    std::function<void(void (*last)())> beforeXConnectionLoss;
};

// What the makers share: a hotkey's press, the X11 services, and objects that several
// mechanisms use (the compositor's connection, sway's followed focus), made at the first
// ask and kept until the services are gone.
class SessionParts {
public:
    SessionParts(common::HotKeyPressed pressed, X11Services x11) : pressed_(std::move(pressed)), x11_(std::move(x11)) {}
    ~SessionParts() {
        // The last made goes first: a later part may hold an earlier one.
        while (!shared_.empty()) shared_.pop_back();
    }
    SessionParts(const SessionParts&) = delete;
    SessionParts& operator=(const SessionParts&) = delete;

    const common::HotKeyPressed& pressed() const { return pressed_; }
    const X11Services& x11() const { return x11_; }

    // The session's one object of type T.
    template <class T>
    std::shared_ptr<T> Shared() {
        for (const auto& [type, object] : shared_)
            if (type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(object);
        auto object = std::make_shared<T>();
        shared_.emplace_back(std::type_index(typeid(T)), object);
        return object;
    }
    // T's object if it was made, else nullptr.
    template <class T>
    std::shared_ptr<T> SharedIfMade() const {
        for (const auto& [type, object] : shared_)
            if (type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(object);
        return nullptr;
    }

private:
    common::HotKeyPressed pressed_;
    X11Services x11_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> shared_;
};

template <class Service>
struct Mechanism {
    // As the log and the start's line name it; written once, in its part's names.h.
    const char* name = "";
    // soFar: what serves the functions already settled (hotkeys, clipboard, paste keys,
    // then focus, in that order).
    std::function<Offer(const SessionFacts& facts, const SessionChoice& soFar)> offered;
    std::function<Made<Service>(SessionParts& parts)> make;
    // Whether its service reaches Xwayland's windows as X11's own does. Where it does
    // not (the RemoteDesktop portal's keyboard), X11's serves while an Xwayland window
    // has the focus: for the paste keys.
    bool reachesXwayland = true;
};

using HotKeysMechanism = Mechanism<IHotKeyService>;
using ClipboardMechanism = Mechanism<common::SelectionOwner>;
using PasteKeysMechanism = Mechanism<IKeyInjector>;
using FocusMechanism = Mechanism<FocusSource>;

// For each function, its mechanisms in the order they are tried; X11's serves where none
// is offered, and is not among them.
struct MechanismOrder {
    std::vector<HotKeysMechanism> hotKeys;
    std::vector<ClipboardMechanism> clipboard;
    std::vector<PasteKeysMechanism> keys;
    std::vector<FocusMechanism> focus;
};

// A service made where it started (ok()), else the failure.
template <class Interface, class Service>
Made<Interface> Started(std::unique_ptr<Service> service, std::string failure) {
    if (service == nullptr || !service->ok()) return {nullptr, std::move(failure)};
    return {std::move(service), {}};
}

}  // namespace vostrel::session
