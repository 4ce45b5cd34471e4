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

// focusedWindow: the focused application, as the session tells it (X's focused window, as
// xFocus follows it, where nothing else does).
// clipboard: the X CLIPBOARD selection when it is the clipboard, else nullptr; the focused
// X window's first request to it is awaited.
// PRIMARY is served from a connection of its own, made for the first text.
common::PasteTarget::Sources XPasteSources(XConnection& connection, XFocus& xFocus,
                                           std::function<common::FocusedWindow()> focusedWindow,
                                           ClipboardSelection* clipboard);

}  // namespace vostrel::x11
