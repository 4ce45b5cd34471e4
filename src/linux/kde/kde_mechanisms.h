// KDE's mechanisms as the session chooses and makes them.
#pragma once

#include "linux/session/mechanism.h"

namespace vostrel::kde {

// KDE's global shortcut service over D-Bus.
session::HotKeysMechanism HotKeys();
// org_kde_kwin_fake_input, which KWin grants to a program that a desktop entry names.
session::PasteKeysMechanism PasteKeys();
// The program's script in KWin, which reports every window activated.
session::FocusMechanism Focus();

}  // namespace vostrel::kde
