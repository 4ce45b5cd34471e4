// A session's services, assembled in one place: a mechanism chosen for each of the
// functions that reach outside the window (hotkeys, clipboard, paste keystroke, the
// focused window's application) from the session's facts and the mechanisms' order, each
// made, and the X11 service kept for a function whose mechanism does not start. What was
// chosen, what started and why a mechanism did not is kept in a report, and said in the
// log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/system.h"
#include "linux/session/mechanism.h"
#include "linux/session/session_choice.h"

namespace vostrel::session {

struct SessionReport {
    // A chosen mechanism that did not start, for one of the functions.
    struct Fallback {
        std::string function;   // "hotkeys", "clipboard", "paste keys", "focus"
        std::string mechanism;  // the one chosen
        std::string reason;
    };
    SessionChoice chosen;
    SessionChoice started;  // what serves: X11's where a chosen mechanism did not start
    std::vector<Fallback> fallbacks;
    std::vector<PassedOver> passedOver;

    // "hotkeys sway-ipc, clipboard wlr-data-control, paste keys virtual-keyboard, focus
    // sway-ipc": what started.
    std::string StartedLine() const;
};

class SessionAssembly {
public:
    // Chooses and makes at once, function by function in the order hotkeys, clipboard,
    // paste keys, focus: each rule sees what serves the functions before it. A fallback
    // and a mechanism passed over are logged as warnings with their reasons.
    // pressed: a press of a registered hotkey.
    SessionAssembly(const SessionFacts& facts, const MechanismOrder& order, common::HotKeyPressed pressed,
                    X11Services x11);
    ~SessionAssembly();
    SessionAssembly(const SessionAssembly&) = delete;
    SessionAssembly& operator=(const SessionAssembly&) = delete;

    IHotKeyService& hotKeys() const { return hotKeys_ ? *hotKeys_ : parts_.x11().hotKeys; }
    common::SelectionOwner& selection() const { return selection_ ? *selection_ : parts_.x11().selection; }
    IKeyInjector& keys() const { return keys_ ? *keys_ : parts_.x11().keys; }
    const SessionReport& report() const { return report_; }
    // Which application has the focus: as the chosen source tells it, else X's focused
    // window.
    const FocusSource& focusedApplication() const { return focus_ ? *focus_ : parts_.x11().focusedWindow; }
    // Whether X's CLIPBOARD selection is the clipboard.
    bool xClipboard() const { return selection_ == nullptr; }

private:
    template <class Service>
    std::unique_ptr<Service> Settle(const std::vector<Mechanism<Service>>& order, const char* function,
                                    const SessionFacts& facts, std::string SessionChoice::*which);

    SessionParts parts_;  // what the services hold (the compositor's connection) outlives them
    SessionReport report_;
    std::unique_ptr<IHotKeyService> hotKeys_;
    std::unique_ptr<common::SelectionOwner> selection_;
    std::unique_ptr<IKeyInjector> keys_;
    std::unique_ptr<FocusSource> focus_;
};

// The start's line in the log, always shown: the mechanisms that started. With
// VOSTREL_SHOW_MECHANISMS set it is printed even where the log's rules hide it.
void LogStart(const SessionReport& report);

}  // namespace vostrel::session
