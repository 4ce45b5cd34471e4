#include "linux/session/mechanism_order.h"

#include "linux/gnome/gnome_mechanisms.h"
#include "linux/kde/kde_mechanisms.h"
#include "linux/portal/portal_mechanisms.h"
#include "linux/sway/sway_mechanisms.h"
#include "linux/wayland/wayland_mechanisms.h"

namespace vostrel::session {

// A new mechanism is one line here, in its function's list, at its place in the order;
// X11's serves where none of a list is offered.
MechanismOrder ProgramOrder() {
    MechanismOrder order;
    order.hotKeys = {
        sway::HotKeys(),
        kde::HotKeys(),
        // GNOME's own route before the portal: GNOME's portal (from GNOME 48 on) hands
        // every bind to a dialog of GNOME Settings, at every start.
        gnome::HotKeys(),
        portal::HotKeys(),
    };
    order.clipboard = {
        wayland::ExtDataControl(),
        wayland::WlrDataControl(),
    };
    order.keys = {
        wayland::VirtualKeyboard(),
        kde::PasteKeys(),
        portal::PasteKeys(),
    };
    // Where the compositor tells which window has the focus, for Wayland's own windows too.
    order.focus = {
        sway::Focus(),
        kde::Focus(),
        gnome::Focus(),
    };
    return order;
}

}  // namespace vostrel::session
