// GNOME's mechanisms as the session chooses and makes them.
#pragma once

#include "linux/session/mechanism.h"

namespace vostrel::gnome {

// GNOME's custom keybindings, each running the paste command.
session::HotKeysMechanism HotKeys();
// X's focused window, else a Wayland window of unknown kind: where the paste keys are
// the RemoteDesktop portal's, which reach GNOME's Wayland windows.
session::FocusMechanism Focus();

}  // namespace vostrel::gnome
