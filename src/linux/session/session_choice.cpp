#include "linux/session/session_choice.h"

#include "linux/common/text_case.h"
#include "linux/gnome/names.h"
#include "linux/kde/names.h"
#include "linux/portal/names.h"
#include "linux/sway/names.h"
#include "linux/wayland/names.h"
#include "linux/x11/names.h"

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
            choice.hotKeysPassedOver = std::string(gnome::kHotKeysName) + " passed over: XDG_CURRENT_DESKTOP (" +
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

    // Where the compositor tells which window has the focus, for Wayland's own windows too.
    if (facts.swaySocket)
        choice.focus = FocusMechanism::SwayTree;
    else if (Has(facts.busNames, "org.kde.KWin"))
        choice.focus = FocusMechanism::KWinScript;
    // The compositor that the RemoteDesktop portal's keyboard reaches (mutter) names none
    // of its Wayland windows: where no X window has the focus, the window's kind is unknown.
    else if (choice.keys == PasteKeysMechanism::RemoteDesktopPortal)
        choice.focus = FocusMechanism::XWindowElseUnknown;
    return choice;
}

const char* Name(HotKeyMechanism mechanism) {
    switch (mechanism) {
    case HotKeyMechanism::X11Grab: return x11::kHotKeysName;
    case HotKeyMechanism::SwayIpc: return sway::kHotKeysName;
    case HotKeyMechanism::KGlobalAccel: return kde::kHotKeysName;
    case HotKeyMechanism::GlobalShortcutsPortal: return portal::kHotKeysName;
    case HotKeyMechanism::GnomeKeybindings: return gnome::kHotKeysName;
    }
    return "?";
}

const char* Name(ClipboardMechanism mechanism) {
    switch (mechanism) {
    case ClipboardMechanism::X11Selection: return x11::kClipboardName;
    case ClipboardMechanism::ExtDataControl: return wayland::kExtDataControlName;
    case ClipboardMechanism::WlrDataControl: return wayland::kWlrDataControlName;
    }
    return "?";
}

const char* Name(PasteKeysMechanism mechanism) {
    switch (mechanism) {
    case PasteKeysMechanism::XTest: return x11::kPasteKeysName;
    case PasteKeysMechanism::VirtualKeyboard: return wayland::kVirtualKeyboardName;
    case PasteKeysMechanism::KdeFakeInput: return kde::kPasteKeysName;
    case PasteKeysMechanism::RemoteDesktopPortal: return portal::kPasteKeysName;
    }
    return "?";
}

const char* Name(FocusMechanism mechanism) {
    switch (mechanism) {
    case FocusMechanism::X11ActiveWindow: return x11::kFocusName;
    case FocusMechanism::SwayTree: return sway::kFocusName;
    case FocusMechanism::KWinScript: return kde::kFocusName;
    case FocusMechanism::XWindowElseUnknown: return gnome::kFocusName;
    }
    return "?";
}

}  // namespace vostrel::session
