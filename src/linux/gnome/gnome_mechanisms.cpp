#include "linux/gnome/gnome_mechanisms.h"

#include "linux/common/atom_table.h"
#include "linux/gnome/gnome_keybindings.h"
#include "linux/gnome/names.h"
#include "linux/gnome/unknown_focus.h"
#include "linux/portal/names.h"

namespace vostrel::gnome {

session::HotKeysMechanism HotKeys() {
    session::HotKeysMechanism mechanism;
    mechanism.name = kHotKeysName;
    // The keybindings fire only where the settings daemon's media-keys plugin runs:
    // desktops that name GNOME in their list (Budgie:GNOME) may run on another compositor
    // without it.
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        if (!facts.DesktopIs("GNOME")) return session::Offer{};
        if (facts.OnBus(kGnomeMediaKeys) || facts.Startable(kGnomeMediaKeys)) return session::Offer{true, {}};
        return session::Offer{false, "XDG_CURRENT_DESKTOP (" + facts.currentDesktop +
                                         ") names GNOME, but GNOME's media-keys service (" + kGnomeMediaKeys +
                                         ") is neither on the session bus nor startable there, and nothing would run "
                                         "the keybindings"};
    };
    mechanism.make = [](session::SessionParts& parts) -> session::Made<IHotKeyService> {
        auto service = GnomeKeybindings::Make(&common::SlotOfAtom, OwnExecutable());
        if (service == nullptr) return {nullptr, "the GSettings schemas of GNOME's custom keybindings are not installed"};
        // GNOME would keep running the keybindings of a program gone with its X server.
        if (parts.x11().beforeXConnectionLoss) parts.x11().beforeXConnectionLoss(&RemoveGnomeEntriesBeforeTheEnd);
        return {std::move(service), {}};
    };
    return mechanism;
}

session::FocusMechanism Focus() {
    session::FocusMechanism mechanism;
    mechanism.name = kFocusName;
    // The compositor that the RemoteDesktop portal's keyboard reaches (mutter) names none
    // of its Wayland windows; XTest alone reaches none of them, whatever it sends.
    mechanism.offered = [](const session::SessionFacts&, const session::SessionChoice& soFar) {
        return session::Offer{soFar.keys == portal::kPasteKeysName, {}};
    };
    mechanism.make = [](session::SessionParts& parts) -> session::Made<session::FocusSource> {
        return {std::make_unique<session::FocusSource>(
                    XWindowElseUnknown(parts.x11().focusedWindow, parts.x11().xWindowFocused)),
                {}};
    };
    return mechanism;
}

}  // namespace vostrel::gnome
