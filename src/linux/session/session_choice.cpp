#include "linux/session/session_choice.h"

#include "linux/common/text_case.h"

#include <cctype>

namespace vostrel::session {

namespace {

bool Has(const std::set<std::string>& names, const char* name) { return names.count(name) != 0; }

unsigned PortalVersion(const SessionFacts& facts, const char* interface) {
    return facts.portalVersion ? facts.portalVersion(interface) : 0;
}

}  // namespace

bool DesktopIs(const std::string& currentDesktop, const std::string& name) {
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

SessionChoice ChooseMechanisms(const SessionFacts& facts) {
    SessionChoice choice;
    if (!facts.wayland) return choice;

    if (facts.swaySocket)
        choice.hotKeys = HotKeyMechanism::SwayIpc;
    // Installed KDE libraries make the service startable on any desktop: it serves keys
    // only inside KDE's compositor.
    else if (Has(facts.busNames, "org.kde.kglobalaccel") ||
             (Has(facts.activatableNames, "org.kde.kglobalaccel") && DesktopIs(facts.currentDesktop, "KDE")))
        choice.hotKeys = HotKeyMechanism::KGlobalAccel;
    // GNOME's own route before the portal: GNOME's portal (from GNOME 48 on) hands every
    // bind to a dialog of GNOME Settings, at every start. The keybindings fire only where
    // the settings daemon's media-keys plugin runs: desktops that name GNOME in their list
    // (Budgie:GNOME) may run on another compositor without it.
    else if (DesktopIs(facts.currentDesktop, "GNOME") &&
             (Has(facts.busNames, kGnomeMediaKeys) || Has(facts.activatableNames, kGnomeMediaKeys)))
        choice.hotKeys = HotKeyMechanism::GnomeKeybindings;
    else {
        if (DesktopIs(facts.currentDesktop, "GNOME"))
            choice.hotKeysPassedOver = std::string("gnome-keybindings passed over: XDG_CURRENT_DESKTOP (") +
                                       facts.currentDesktop + ") names GNOME, but GNOME's media-keys service (" +
                                       kGnomeMediaKeys +
                                       ") is neither on the session bus nor startable there, and nothing would "
                                       "run the keybindings";
        if (PortalVersion(facts, portal::kGlobalShortcutsPortal) > 0)
            choice.hotKeys = HotKeyMechanism::GlobalShortcutsPortal;
    }

    if (Has(facts.globals, "ext_data_control_manager_v1"))
        choice.clipboard = ClipboardMechanism::ExtDataControl;
    else if (Has(facts.globals, "zwlr_data_control_manager_v1"))
        choice.clipboard = ClipboardMechanism::WlrDataControl;

    if (Has(facts.globals, "zwp_virtual_keyboard_manager_v1"))
        choice.keys = PasteKeysMechanism::VirtualKeyboard;
    else if (Has(facts.globals, "org_kde_kwin_fake_input"))
        choice.keys = PasteKeysMechanism::KdeFakeInput;
    else if (PortalVersion(facts, portal::kRemoteDesktopPortal) > 0)
        choice.keys = PasteKeysMechanism::RemoteDesktopPortal;
    return choice;
}

const char* Name(HotKeyMechanism mechanism) {
    switch (mechanism) {
    case HotKeyMechanism::X11Grab: return "x11";
    case HotKeyMechanism::SwayIpc: return "sway-ipc";
    case HotKeyMechanism::KGlobalAccel: return "kglobalaccel";
    case HotKeyMechanism::GlobalShortcutsPortal: return "portal";
    case HotKeyMechanism::GnomeKeybindings: return "gnome-keybindings";
    }
    return "?";
}

const char* Name(ClipboardMechanism mechanism) {
    switch (mechanism) {
    case ClipboardMechanism::X11Selection: return "x11";
    case ClipboardMechanism::ExtDataControl: return "ext-data-control";
    case ClipboardMechanism::WlrDataControl: return "wlr-data-control";
    }
    return "?";
}

const char* Name(PasteKeysMechanism mechanism) {
    switch (mechanism) {
    case PasteKeysMechanism::XTest: return "xtest";
    case PasteKeysMechanism::VirtualKeyboard: return "virtual-keyboard";
    case PasteKeysMechanism::KdeFakeInput: return "kde-fake-input";
    case PasteKeysMechanism::RemoteDesktopPortal: return "portal";
    }
    return "?";
}

}  // namespace vostrel::session
