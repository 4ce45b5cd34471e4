// The X window that has the keyboard focus, and the application it belongs to.
#pragma once

#include <vector>

#include "core/system.h"
#include "linux/common/paste_target.h"

struct _XDisplay;

namespace vostrel::x11 {

// The window the window manager names active on the root; without that hint, the X
// input focus. None (0) when no X window has the focus: mutter names none, or a 1x1
// override-redirect window of its own, while a Wayland window has it.
unsigned long FocusedXWindow(_XDisplay* display);

// Whether an Xwayland window has the keyboard focus: the window manager names an active
// window on the X root (mutter names none while a Wayland window has the focus); without
// that hint, whether the X input focus is on a window.
bool XWindowFocused(_XDisplay* display);

// The instance and class of WM_CLASS, of the window or of the nearest ancestor that has
// one; none for no window.
std::vector<Text> XApplicationNames(_XDisplay* display, unsigned long window);

// The window's application, as XApplicationNames names it, with the process that the same
// window names (_NET_WM_PID), where it runs on this machine (WM_CLIENT_MACHINE is this
// host's name, or not set).
common::FocusedWindow XFocusedApplication(_XDisplay* display, unsigned long window);

}  // namespace vostrel::x11
