// sway's mechanisms as the session chooses and makes them.
#pragma once

#include "linux/session/mechanism.h"

namespace vostrel::sway {

// Run-time bindings over sway's IPC, where SWAYSOCK names a socket.
session::HotKeysMechanism HotKeys();
// The focused window as sway's events tell it, on the hotkeys' subscription.
session::FocusMechanism Focus();

}  // namespace vostrel::sway
