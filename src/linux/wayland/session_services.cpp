#include "linux/wayland/session_services.h"

#include "linux/wayland/portal_shortcuts.h"
#include "linux/wayland/remote_desktop_portal.h"

#include <utility>

namespace vostrel::wayland {

std::unique_ptr<IHotKeyService> MakeHotKeyService(HotKeyMechanism mechanism, HotKeyPressed pressed) {
    switch (mechanism) {
    case HotKeyMechanism::X11Grab: return nullptr;
    case HotKeyMechanism::SwayIpc: return nullptr;
    case HotKeyMechanism::KGlobalAccel: return nullptr;
    case HotKeyMechanism::GlobalShortcutsPortal: return std::make_unique<PortalShortcuts>(std::move(pressed));
    case HotKeyMechanism::GnomeKeybindings: return nullptr;
    }
    return nullptr;
}

std::unique_ptr<IKeyInjector> MakeKeyInjector(PasteKeysMechanism mechanism, wl_display* display) {
    (void)display;
    switch (mechanism) {
    case PasteKeysMechanism::XTest: return nullptr;
    case PasteKeysMechanism::VirtualKeyboard: return nullptr;
    case PasteKeysMechanism::KdeFakeInput: return nullptr;
    case PasteKeysMechanism::RemoteDesktopPortal: return std::make_unique<RemoteDesktopKeys>();
    }
    return nullptr;
}

}  // namespace vostrel::wayland
