/*
 * Describes each mechanism as a name and two callbacks. `offered` only checks the session's facts
 * for the protocol's global; `make` builds the object, and can still fail where the global is
 * advertised, hence the reason text passed along with it.
 */
#include "linux/wayland/wayland_mechanisms.h"

#include "linux/wayland/data_control.h"
#include "linux/wayland/names.h"
#include "linux/wayland/virtual_keyboard.h"
#include "linux/wayland/wayland_display.h"

namespace vostrel::wayland {

namespace {

session::ClipboardMechanism DataControl(const char* name, const char* global, DataControlSelection::Variant variant) {
    session::ClipboardMechanism mechanism;
    mechanism.name = name;
    // Captures the pointer, not the text: `global` must outlive the mechanism, as the string
    // literals passed below do.
    mechanism.offered = [global](const session::SessionFacts& facts, const session::SessionChoice&) {
        return session::Offer{facts.HasGlobal(global), {}};
    };
    mechanism.make = [variant](session::SessionParts&) {
        return session::Started<common::SelectionOwner>(std::make_unique<DataControlSelection>(variant),
                                                        "the compositor did not give a data-control device on a "
                                                        "connection of the program's own");
    };
    return mechanism;
}

}  // namespace

session::ClipboardMechanism ExtDataControl() {
    return DataControl(kExtDataControlName, "ext_data_control_manager_v1", DataControlSelection::Variant::Ext);
}

session::ClipboardMechanism WlrDataControl() {
    return DataControl(kWlrDataControlName, "zwlr_data_control_manager_v1", DataControlSelection::Variant::Wlr);
}

session::PasteKeysMechanism VirtualKeyboard() {
    session::PasteKeysMechanism mechanism;
    mechanism.name = kVirtualKeyboardName;
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        return session::Offer{facts.HasGlobal("zwp_virtual_keyboard_manager_v1"), {}};
    };
    mechanism.make = [](session::SessionParts& parts) -> session::Made<IKeyInjector> {
        std::shared_ptr<WaylandDisplay> display = parts.Shared<WaylandDisplay>();
        // Checked apart from the keyboard itself, so that a missing connection gets its own
        // reason.
        if (!display->ok()) return {nullptr, "no connection to the Wayland compositor"};
        // VirtualKeyboardKeys stores a reference to the display, and the local shared_ptr ends
        // with this call: another owner must keep the display alive as long as the keys.
        return session::Started<IKeyInjector>(std::make_unique<VirtualKeyboardKeys>(*display),
                                              "the compositor did not give a virtual keyboard with the program's keymap");
    };
    return mechanism;
}

}  // namespace vostrel::wayland
