// What X tells and does for the paste target: the focused X window's application, its
// first request to the clipboard, and the PRIMARY selection.
#pragma once

#include <functional>
#include <vector>

#include "linux/common/paste_target.h"

namespace vostrel::x11 {

class ClipboardSelection;
class XConnection;
class XFocus;

// sessionFocus: where the Wayland session tells the focused application (sway, KWin); when
// empty, the X window that has the focus (as xFocus follows it) tells it, and a Wayland
// window none.
// clipboard: the X CLIPBOARD selection when it is the clipboard, else nullptr.
// PRIMARY is served from a connection of its own, made for the first text.
common::PasteTarget::Sources XPasteSources(XConnection& connection, XFocus& xFocus,
                                           std::function<common::FocusedWindow()> sessionFocus,
                                           ClipboardSelection* clipboard);

}  // namespace vostrel::x11
