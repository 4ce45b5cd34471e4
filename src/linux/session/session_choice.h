// Which mechanism serves each of the functions that reach outside the program's window
// (global hotkeys, the clipboard, the paste keystroke, the focused window's application
// for the keystroke a terminal pastes on), chosen once at start from
// what the session offers. Plain code over facts that the backend gathers: the
// environment, the names on the session bus, the globals the compositor advertises.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "linux/portal/names.h"

namespace vostrel::session {

enum class HotKeyMechanism {
    X11Grab,                // XGrabKey on the X display (X11 sessions, and through Xwayland)
    SwayIpc,                // run-time bindings over the i3 IPC (sway and its kin)
    KGlobalAccel,           // KDE's global shortcut service over D-Bus
    GnomeKeybindings,       // GNOME's custom keybindings, each running the paste command
    GlobalShortcutsPortal,  // xdg-desktop-portal's GlobalShortcuts, where the desktop has no route of its own
};

enum class ClipboardMechanism {
    X11Selection,    // the X CLIPBOARD selection (through Xwayland in a Wayland session)
    ExtDataControl,  // ext-data-control-v1
    WlrDataControl,  // wlr-data-control-unstable-v1
};

enum class PasteKeysMechanism {
    XTest,                // synthesized X key events
    VirtualKeyboard,      // zwp_virtual_keyboard_v1
    KdeFakeInput,         // org_kde_kwin_fake_input
    RemoteDesktopPortal,  // xdg-desktop-portal's RemoteDesktop, keyboard device
};

enum class FocusMechanism {
    X11ActiveWindow,  // the X window manager's active window (Xwayland's windows only in a Wayland session)
    SwayTree,         // the focused window as sway's IPC events tell it (sway_focus.h)
    KWinScript,       // the program's script in KWin, which reports every window activated
    // X's focused window, else a Wayland window of unknown kind (GNOME, which names no
    // Wayland window to another program)
    XWindowElseUnknown,
};

struct SessionFacts {
    bool wayland = false;         // WAYLAND_DISPLAY is set and its compositor answered
    bool swaySocket = false;      // SWAYSOCK names a socket
    std::string currentDesktop;   // XDG_CURRENT_DESKTOP, as given (colon-separated)
    std::set<std::string> busNames;          // names owned on the session bus now
    std::set<std::string> activatableNames;  // names the bus can start on demand
    std::set<std::string> globals;            // the compositor's global interfaces
    // The version of one of the portal's interfaces (kGlobalShortcutsPortal,
    // kRemoteDesktopPortal), 0 when it has none; unset: no portal. Asked only when the
    // choice comes to a portal: the portal's service is started on demand and may take
    // its time.
    std::function<unsigned(const char* interface)> portalVersion;
};

// GNOME's settings daemon's media-keys plugin: what runs GNOME's custom keybindings.
inline constexpr const char* kGnomeMediaKeys = "org.gnome.SettingsDaemon.MediaKeys";

struct SessionChoice {
    HotKeyMechanism hotKeys = HotKeyMechanism::X11Grab;
    ClipboardMechanism clipboard = ClipboardMechanism::X11Selection;
    PasteKeysMechanism keys = PasteKeysMechanism::XTest;
    FocusMechanism focus = FocusMechanism::X11ActiveWindow;
    // Why the hotkeys' mechanism that the desktop's name points to was passed over; empty
    // when none was.
    std::string hotKeysPassedOver;
};

// For each function the first mechanism the session offers, in the order listed above
// from the second entry on; X11 when it offers none (and in every X11 session).
SessionChoice ChooseMechanisms(const SessionFacts& facts);

// Whether the desktop list (XDG_CURRENT_DESKTOP) names the desktop, case-insensitively.
bool DesktopIs(const std::string& currentDesktop, const std::string& name);

const char* Name(HotKeyMechanism mechanism);
const char* Name(ClipboardMechanism mechanism);
const char* Name(PasteKeysMechanism mechanism);
const char* Name(FocusMechanism mechanism);

}  // namespace vostrel::session
