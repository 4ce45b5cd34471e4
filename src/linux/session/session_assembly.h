// A session's services, assembled in one place: a mechanism chosen for each of the
// functions that reach outside the window (hotkeys, clipboard, paste keystroke, the
// focused window's application) from the session's facts, each made, the X11 service
// kept for a function whose mechanism does not start, and the paste keystroke routed by
// the focus where the session's own mechanism cannot reach Xwayland's windows. What was chosen, what started and why a
// mechanism did not is kept in a report, and said in the log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/system.h"
#include "linux/common/paste_target.h"
#include "linux/common/selection_owner.h"
#include "linux/session/session_choice.h"

namespace vostrel::session {

// A mechanism as it was made: the service, or nullptr and why it did not start.
template <class Service>
struct Made {
    std::unique_ptr<Service> service;
    std::string failure;
};

// How the session's own mechanisms are made; never asked for an X11 one. The program's
// are ProgramMakers (session_services.h).
struct MechanismMakers {
    std::function<Made<IHotKeyService>(HotKeyMechanism)> hotKeys;
    std::function<Made<common::SelectionOwner>(ClipboardMechanism)> clipboard;
    std::function<Made<IKeyInjector>(PasteKeysMechanism)> keys;
    // Where sway's events tell which window has the focus; empty where they do not come
    // (they come on the subscription of sway's hotkeys, which did not start). Asked after
    // the hotkeys, only where sway's IPC is chosen for the focus.
    std::function<std::function<common::FocusedWindow()>()> swayFocus;
    // Where KWin tells which application's window it activated; empty when it does not.
    // Asked only in a Wayland session that KWin runs.
    std::function<std::function<common::FocusedWindow()>()> kwinFocus;
};

// The X11 services (through Xwayland in a Wayland session): what serves where the
// session offers nothing else, or where its mechanism does not start.
struct X11Services {
    IHotKeyService& hotKeys;
    common::SelectionOwner& selection;
    IKeyInjector& keys;
    // Whether an Xwayland window has the keyboard focus: the paste keystroke's route.
    std::function<bool()> xWindowFocused;
};

struct SessionReport {
    // A chosen mechanism that did not start, for one of the functions.
    struct Fallback {
        std::string function;   // "hotkeys", "clipboard", "paste keys"
        std::string mechanism;  // the one chosen
        std::string reason;
    };
    SessionChoice chosen;
    SessionChoice started;  // what serves: X11's where a chosen mechanism did not start
    // The focus's source is not among them: KWin's script warns of its own failures.
    std::vector<Fallback> fallbacks;

    // "hotkeys sway-ipc, clipboard wlr-data-control, paste keys virtual-keyboard, focus
    // sway-ipc": what started.
    std::string StartedLine() const;
};

class SessionAssembly {
public:
    // Chooses and makes at once; a fallback is logged as a warning with its reason.
    SessionAssembly(const SessionFacts& facts, MechanismMakers makers, X11Services x11);
    ~SessionAssembly();
    SessionAssembly(const SessionAssembly&) = delete;
    SessionAssembly& operator=(const SessionAssembly&) = delete;

    IHotKeyService& hotKeys() const { return hotKeys_ ? *hotKeys_ : x11_.hotKeys; }
    common::SelectionOwner& selection() const { return selection_ ? *selection_ : x11_.selection; }
    IKeyInjector& keys() const { return keys_ ? *keys_ : x11_.keys; }
    const SessionReport& report() const { return report_; }
    // Which application has the focus, where the session tells it (sway's events, KWin's
    // script; for Wayland and Xwayland windows alike); empty where the X window manager's
    // active window is all there is to ask (on GNOME: then, with report().started.focus
    // XWindowElseUnknown, a Wayland window of unknown kind where no X window has it).
    const std::function<common::FocusedWindow()>& focusedApplication() const { return focusedApplication_; }
    // Whether X's CLIPBOARD selection is the clipboard.
    bool xClipboard() const { return selection_ == nullptr; }

private:
    MechanismMakers makers_;  // what they hold (the compositor's connection) outlives the services
    X11Services x11_;
    SessionReport report_;
    std::unique_ptr<IHotKeyService> hotKeys_;
    std::unique_ptr<common::SelectionOwner> selection_;
    std::unique_ptr<IKeyInjector> keys_;
    std::function<common::FocusedWindow()> focusedApplication_;
};

// The start's line in the log, always shown: the mechanisms that started. With
// VOSTREL_SHOW_MECHANISMS set it is printed even where the log's rules hide it.
void LogStart(const SessionReport& report);

}  // namespace vostrel::session
