// The focused window's application, for the keystroke it pastes on, and the PRIMARY
// selection that xterm and urxvt paste from.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/system.h"

namespace vostrel::x11 {

class ClipboardSelection;
class XConnection;

class XPasteTarget : public IPasteTarget {
public:
    using Focus = std::function<std::vector<Text>()>;
    // sessionFocus: where the Wayland session tells the focused application (sway, KWin); when
    // empty, the X window that has the focus tells it, and a Wayland window none.
    // clipboard: the X CLIPBOARD selection when it is the clipboard, else nullptr.
    XPasteTarget(XConnection& connection, Focus sessionFocus, ClipboardSelection* clipboard);
    ~XPasteTarget() override;
    XPasteTarget(const XPasteTarget&) = delete;
    XPasteTarget& operator=(const XPasteTarget&) = delete;

    std::vector<Text> FocusedApplication() override;
    // Waits for the focused X client's first request to the new clipboard to be answered,
    // at most 50 ms: a client that does not watch the clipboard makes none (xterm,
    // Konsole, Xfce Terminal), GNOME Terminal's comes within a few milliseconds.
    void AwaitClipboardReader() override;
    // PRIMARY is served from a connection of its own, made for the first text.
    bool SetPrimarySelection(TextView text) override;

private:
    XConnection& connection_;
    Focus sessionFocus_;
    ClipboardSelection* clipboard_;
    std::unique_ptr<ClipboardSelection> primary_;
};

}  // namespace vostrel::x11
