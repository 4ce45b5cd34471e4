#include "linux/wayland/session_services.h"

#include "linux/wayland/gnome_keybindings.h"

namespace vostrel::wayland {

std::unique_ptr<IHotKeyService> MakeHotKeyService(HotKeyMechanism mechanism, HotKeyPressed pressed,
                                                  SlotOfHotKey slotOf) {
    (void)pressed;
    switch (mechanism) {
    case HotKeyMechanism::X11Grab: return nullptr;
    case HotKeyMechanism::SwayIpc: return nullptr;
    case HotKeyMechanism::KGlobalAccel: return nullptr;
    case HotKeyMechanism::GlobalShortcutsPortal: return nullptr;
    case HotKeyMechanism::GnomeKeybindings: return GnomeKeybindings::Make(std::move(slotOf), OwnExecutable());
    }
    return nullptr;
}

std::unique_ptr<IKeyInjector> MakeKeyInjector(PasteKeysMechanism mechanism, wl_display* display) {
    (void)display;
    switch (mechanism) {
    case PasteKeysMechanism::XTest: return nullptr;
    case PasteKeysMechanism::VirtualKeyboard: return nullptr;
    case PasteKeysMechanism::KdeFakeInput: return nullptr;
    // The RemoteDesktop portal's keyboard (RemoteDesktopKeys) is made here; until then
    // the program routes GNOME's pastes to XTest alone (FocusRoutedKeys, main.cpp).
    case PasteKeysMechanism::RemoteDesktopPortal: return nullptr;
    }
    return nullptr;
}

}  // namespace vostrel::wayland
