/*
 * Turns each chosen mechanism into a running service. Most mechanisms are built first and then
 * asked through ok() whether they started; some have their own factory, and the two portal
 * services are handed out without that check. The caller owns the result.
 */
#include "linux/wayland/session_services.h"

#include "linux/wayland/data_control.h"
#include "linux/wayland/gnome_keybindings.h"
#include "linux/wayland/kde_fake_input.h"
#include "linux/wayland/kglobalaccel_hotkeys.h"
#include "linux/wayland/portal_shortcuts.h"
#include "linux/wayland/remote_desktop_portal.h"
#include "linux/wayland/sway_hotkeys.h"
#include "linux/wayland/virtual_keyboard.h"

#include <utility>

namespace vostrel::wayland {

namespace {

// The service when it could start, else nullptr.
template <class Service>
std::unique_ptr<Service> IfStarted(std::unique_ptr<Service> service) {
    // A service that did not start is destroyed on return, so its destructor must cope with a
    // half-finished setup.
    if (service == nullptr || !service->ok()) return nullptr;
    return service;
}

}  // namespace

// Of the two callbacks only one is used: slotOf by the GNOME bindings, pressed by the others.
std::unique_ptr<IHotKeyService> MakeHotKeyService(HotKeyMechanism mechanism, HotKeyPressed pressed,
                                                  SlotOfHotKey slotOf) {
    switch (mechanism) {
    case HotKeyMechanism::X11Grab: return nullptr;
    case HotKeyMechanism::SwayIpc: return IfStarted(std::make_unique<SwayHotKeys>(std::move(pressed)));
    case HotKeyMechanism::KGlobalAccel: return KGlobalAccelHotKeys::Create(std::move(pressed));
    case HotKeyMechanism::GlobalShortcutsPortal: return std::make_unique<PortalShortcuts>(std::move(pressed));
    case HotKeyMechanism::GnomeKeybindings: return GnomeKeybindings::Make(std::move(slotOf), OwnExecutable());
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // about an enumerator that has no case.
    return nullptr;
}

std::unique_ptr<IKeyInjector> MakeKeyInjector(PasteKeysMechanism mechanism, WaylandDisplay* display) {
    switch (mechanism) {
    case PasteKeysMechanism::XTest: return nullptr;
    case PasteKeysMechanism::VirtualKeyboard:
        // The constructor takes a reference, so a null display has to be turned away before it is
        // dereferenced.
        return display == nullptr ? nullptr : IfStarted(std::make_unique<VirtualKeyboardKeys>(*display));
    case PasteKeysMechanism::KdeFakeInput:
        return display == nullptr ? nullptr : IfStarted(std::make_unique<KdeFakeInputKeys>(*display));
    // The portal needs no connection to the compositor. The program sends a paste that
    // an Xwayland window takes by XTest instead (FocusRoutedKeys, main.cpp).
    case PasteKeysMechanism::RemoteDesktopPortal: return std::make_unique<RemoteDesktopKeys>();
    }
    return nullptr;
}

std::unique_ptr<SelectionOwner> MakeSelectionOwner(ClipboardMechanism mechanism) {
    switch (mechanism) {
    case ClipboardMechanism::X11Selection: return nullptr;
    case ClipboardMechanism::ExtDataControl:
    // One class serves both protocols and learns from the argument which of them to use.
    case ClipboardMechanism::WlrDataControl: return IfStarted(std::make_unique<DataControlSelection>(mechanism));
    }
    return nullptr;
}

}  // namespace vostrel::wayland
