// The focused window on GNOME's Wayland session. GNOME tells no other program which of
// its Wayland windows has the focus, nor whose it is: only that an Xwayland window has
// it, which X names. Any other focused window is one of unknown kind, a terminal as
// likely as a text field.
#pragma once

#include <functional>

#include "linux/common/paste_target.h"

namespace vostrel::gnome {

// The focused window as xFocus tells it while an Xwayland window has the focus, else a
// Wayland window of unknown kind (xFocus is not asked then).
std::function<common::FocusedWindow()> XWindowElseUnknown(std::function<common::FocusedWindow()> xFocus,
                                                          std::function<bool()> xWindowFocused);

}  // namespace vostrel::gnome
