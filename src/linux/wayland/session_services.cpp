#include "linux/wayland/session_services.h"

#include "linux/wayland/kde_fake_input.h"
#include "linux/wayland/kglobalaccel_hotkeys.h"

namespace vostrel::wayland {

std::unique_ptr<IHotKeyService> MakeHotKeyService(HotKeyMechanism mechanism, HotKeyPressed pressed) {
    (void)pressed;
    switch (mechanism) {
    case HotKeyMechanism::X11Grab: return nullptr;
    case HotKeyMechanism::SwayIpc: return nullptr;
    case HotKeyMechanism::KGlobalAccel: return KGlobalAccelHotKeys::Create(std::move(pressed));
    case HotKeyMechanism::GlobalShortcutsPortal: return nullptr;
    case HotKeyMechanism::GnomeKeybindings: return nullptr;
    }
    return nullptr;
}

std::unique_ptr<IKeyInjector> MakeKeyInjector(PasteKeysMechanism mechanism, wl_display* display) {
    (void)display;
    switch (mechanism) {
    case PasteKeysMechanism::XTest: return nullptr;
    case PasteKeysMechanism::VirtualKeyboard: return nullptr;
    case PasteKeysMechanism::KdeFakeInput: return KdeFakeInputKeys::Create(display);
    case PasteKeysMechanism::RemoteDesktopPortal: return nullptr;
    }
    return nullptr;
}

}  // namespace vostrel::wayland
