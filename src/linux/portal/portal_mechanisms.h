// The portals' mechanisms as the session chooses and makes them.
#pragma once

#include "linux/session/mechanism.h"

namespace vostrel::portal {

// xdg-desktop-portal's GlobalShortcuts, where the desktop has no route of its own.
session::HotKeysMechanism HotKeys();
// xdg-desktop-portal's RemoteDesktop, its keyboard: Wayland's own windows only.
session::PasteKeysMechanism PasteKeys();

}  // namespace vostrel::portal
