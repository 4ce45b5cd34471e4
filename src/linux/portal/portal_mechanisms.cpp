/*
 * Describes the portal's hotkeys and paste keys as records of a name and callbacks: offered
 * decides from the session's facts whether the mechanism can be had, and make builds the service
 * only when called.
 */
#include "linux/portal/portal_mechanisms.h"

#include "linux/portal/names.h"
#include "linux/portal/portal_shortcuts.h"
#include "linux/portal/remote_desktop_portal.h"

namespace vostrel::portal {

session::HotKeysMechanism HotKeys() {
    session::HotKeysMechanism mechanism;
    mechanism.name = kHotKeysName;
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        // Version 0 means no offer, 1 or more an offer.
        return session::Offer{facts.PortalVersion(kGlobalShortcutsPortal) > 0, {}};
    };
    mechanism.make = [](session::SessionParts& parts) -> session::Made<IHotKeyService> {
        // Construction only subscribes to signals; the portal session is created after the first
        // hotkey is registered.
        return {std::make_unique<PortalShortcuts>(parts.pressed()), {}};
    };
    return mechanism;
}

session::PasteKeysMechanism PasteKeys() {
    session::PasteKeysMechanism mechanism;
    mechanism.name = kPasteKeysName;
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        return session::Offer{facts.PortalVersion(kRemoteDesktopPortal) > 0, {}};
    };
    // It needs no connection to the compositor; its first paste asks the user.
    mechanism.make = [](session::SessionParts&) -> session::Made<IKeyInjector> {
        return {std::make_unique<RemoteDesktopKeys>(), {}};
    };
    mechanism.reachesXwayland = false;
    return mechanism;
}

}  // namespace vostrel::portal
