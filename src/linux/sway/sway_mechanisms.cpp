/*
 * Describes two sway mechanisms to the session, each offered only when the session's facts report
 * a sway socket. Both work on one shared SwayFocus: the hotkeys' make creates it along with the
 * subscription, and the focus mechanism's make only looks it up, so it has to run second.
 */
#include "linux/sway/sway_mechanisms.h"

#include "linux/sway/names.h"
#include "linux/sway/sway_focus.h"
#include "linux/sway/sway_hotkeys.h"

namespace vostrel::sway {

session::HotKeysMechanism HotKeys() {
    session::HotKeysMechanism mechanism;
    mechanism.name = kHotKeysName;
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        return session::Offer{facts.swaySocket, {}};
    };
    // sway's focus comes on the same subscription as the presses, in order with them.
    mechanism.make = [](session::SessionParts& parts) {
        auto sway = std::make_unique<SwayHotKeys>(parts.pressed(), parts.Shared<SwayFocus>());
        // Read before the call below, which gives the service away.
        std::string error = sway->error();
        return session::Started<IHotKeyService>(std::move(sway), std::move(error));
    };
    return mechanism;
}

session::FocusMechanism Focus() {
    session::FocusMechanism mechanism;
    mechanism.name = kFocusName;
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        return session::Offer{facts.swaySocket, {}};
    };
    mechanism.make = [](session::SessionParts& parts) -> session::Made<session::FocusSource> {
        std::shared_ptr<SwayFocus> focus = parts.SharedIfMade<SwayFocus>();
        if (focus == nullptr || !focus->following())
            return {nullptr, "sway's events come on the subscription of sway's hotkeys, which did not start"};
        // The source shares ownership of the SwayFocus and asks it anew at each query, so once
        // following ends it reports an empty window, not a stale one.
        return {std::make_unique<session::FocusSource>(
                    [focus] { return focus->following() ? focus->focused() : common::FocusedWindow{}; }),
                {}};
    };
    return mechanism;
}

}  // namespace vostrel::sway
