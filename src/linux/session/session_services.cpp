/*
 * Turns a mechanism's enum value into a running service, or into null with the reason why not. The
 * functions that ProgramMakers returns share two objects: a compositor connection for the paste
 * keys, opened on first need, and a SwayFocus that sway's hotkey service fills and the swayFocus
 * maker reads. Sway's hotkeys must therefore be made before swayFocus is called, or it finds
 * nothing being followed and gives an empty function.
 */
#include "linux/session/session_services.h"

#include "linux/common/atom_table.h"
#include "linux/gnome/gnome_keybindings.h"
#include "linux/kde/kde_fake_input.h"
#include "linux/kde/kglobalaccel_hotkeys.h"
#include "linux/kde/kwin_focus.h"
#include "linux/portal/portal_shortcuts.h"
#include "linux/portal/remote_desktop_portal.h"
#include "linux/sway/sway_focus.h"
#include "linux/sway/sway_hotkeys.h"
#include "linux/wayland/data_control.h"
#include "linux/wayland/virtual_keyboard.h"
#include "linux/wayland/wayland_display.h"

#include <utility>

namespace vostrel::session {

namespace {

template <class Interface, class Service>
Made<Interface> Started(std::unique_ptr<Service> service, std::string failure) {
    // A service that is not ok is destroyed with the parameter, and only the failure text goes
    // back.
    if (service == nullptr || !service->ok()) return {nullptr, std::move(failure)};
    return {std::move(service), {}};
}

Made<IHotKeyService> MakeHotKeys(HotKeyMechanism mechanism, const common::HotKeyPressed& pressed,
                                 const std::shared_ptr<sway::SwayFocus>& swayFocus) {
    switch (mechanism) {
    // X11's services come to SessionAssembly ready-made, so asking for one here ends in the
    // refusal at the bottom.
    case HotKeyMechanism::X11Grab: break;
    case HotKeyMechanism::SwayIpc: {
        auto sway = std::make_unique<sway::SwayHotKeys>(pressed, swayFocus);
        // Copied out first: inside the call below, the order in which arguments are evaluated is
        // not fixed, and error() could be reached through a pointer already moved from.
        std::string error = sway->error();
        return Started<IHotKeyService>(std::move(sway), std::move(error));
    }
    case HotKeyMechanism::KGlobalAccel:
        if (auto service = kde::KGlobalAccelHotKeys::Create(pressed)) return {std::move(service), {}};
        return {nullptr, "org.kde.kglobalaccel does not answer on the session bus"};
    // Handed back without asking whether it works, so Settle counts it as started.
    case HotKeyMechanism::GlobalShortcutsPortal: return {std::make_unique<portal::PortalShortcuts>(pressed), {}};
    case HotKeyMechanism::GnomeKeybindings:
        if (auto service = gnome::GnomeKeybindings::Make(&common::SlotOfAtom, gnome::OwnExecutable())) return {std::move(service), {}};
        return {nullptr, "the GSettings schemas of GNOME's custom keybindings are not installed"};
    }
    return {nullptr, "not a session mechanism"};
}

Made<IKeyInjector> MakeKeys(PasteKeysMechanism mechanism, std::unique_ptr<wayland::WaylandDisplay>& display) {
    // Opens the connection on the first call and reuses it afterwards. One that failed is kept
    // too, so a second call returns nullptr again without another attempt. The pointer is
    // borrowed; display stays the owner.
    const auto connected = [&display]() -> wayland::WaylandDisplay* {
        if (!display) display = std::make_unique<wayland::WaylandDisplay>();
        return display->ok() ? display.get() : nullptr;
    };
    switch (mechanism) {
    case PasteKeysMechanism::XTest: break;
    case PasteKeysMechanism::VirtualKeyboard:
        if (wayland::WaylandDisplay* wayland = connected())
            return Started<IKeyInjector>(std::make_unique<wayland::VirtualKeyboardKeys>(*wayland),
                                         "the compositor did not give a virtual keyboard with the program's keymap");
        return {nullptr, "no connection to the Wayland compositor"};
    case PasteKeysMechanism::KdeFakeInput:
        if (wayland::WaylandDisplay* wayland = connected())
            return Started<IKeyInjector>(std::make_unique<kde::KdeFakeInputKeys>(*wayland),
                                         "KWin did not give this program fake input (no desktop entry grants "
                                         "org_kde_kwin_fake_input to its executable's path)");
        return {nullptr, "no connection to the Wayland compositor"};
    // The portal needs no connection to the compositor; its first paste asks the user.
    case PasteKeysMechanism::RemoteDesktopPortal: return {std::make_unique<portal::RemoteDesktopKeys>(), {}};
    }
    return {nullptr, "not a session mechanism"};
}

}  // namespace

MechanismMakers ProgramMakers(common::HotKeyPressed pressed) {
    // The outer pointer is shared by every copy of the keys function below, and the inner one
    // starts empty, so no connection is opened until a mechanism that needs it is made.
    auto display = std::make_shared<std::unique_ptr<wayland::WaylandDisplay>>();
    MechanismMakers makers;
    // sway's focus comes on the subscription of sway's hotkeys, in order with their presses.
    auto swayFocus = std::make_shared<sway::SwayFocus>();
    makers.hotKeys = [pressed = std::move(pressed), swayFocus](HotKeyMechanism mechanism) {
        return MakeHotKeys(mechanism, pressed, swayFocus);
    };
    // following() is asked twice for different reasons. When the source is made, it tells whether
    // sway's hotkey service holds a subscription: with hotkeys served by another mechanism it is
    // false, and the empty function says that there is no source. At each later call it guards
    // against stale data: once sway closes the connection, the answer is an empty window, not the
    // last one seen.
    makers.swayFocus = [swayFocus]() -> std::function<common::FocusedWindow()> {
        if (!swayFocus->following()) return {};
        return [swayFocus] { return swayFocus->following() ? swayFocus->focused() : common::FocusedWindow{}; };
    };
    makers.clipboard = [](ClipboardMechanism mechanism) -> Made<common::SelectionOwner> {
        if (mechanism == ClipboardMechanism::X11Selection) return {nullptr, "not a session mechanism"};
        // With X11Selection ruled out above, whatever is not ExtDataControl becomes Wlr, so a
        // value added to the enum needs a case of its own here.
        const auto variant = mechanism == ClipboardMechanism::ExtDataControl ? wayland::DataControlSelection::Variant::Ext
                                                                             : wayland::DataControlSelection::Variant::Wlr;
        return Started<common::SelectionOwner>(std::make_unique<wayland::DataControlSelection>(variant),
                                       "the compositor did not give a data-control device on a connection of "
                                       "the program's own");
    };
    makers.keys = [display](PasteKeysMechanism mechanism) { return MakeKeys(mechanism, *display); };
    makers.kwinFocus = []() -> std::function<common::FocusedWindow()> {
        // The returned function holds this pointer, which keeps the KWinFocus alive for as long as
        // a copy of the function exists.
        std::shared_ptr<kde::KWinFocus> focus = kde::KWinFocus::Start();
        if (focus == nullptr) return {};
        return [focus] { return focus->Focused(); };
    };
    return makers;
}

}  // namespace vostrel::session
