// The X window that has the keyboard focus, and the application it belongs to.
#pragma once

#include <memory>
#include <vector>

#include "core/system.h"
#include "linux/common/paste_target.h"

struct _XDisplay;
union _XEvent;

namespace vostrel::x11 {

class FocusFollower;
class XConnection;

// The instance and class of WM_CLASS, of the window or of the nearest ancestor that has
// one; none for no window.
std::vector<Text> XApplicationNames(_XDisplay* display, unsigned long window);

// The window's application, as XApplicationNames names it, with the process that the same
// window names (_NET_WM_PID), where it runs on this machine (WM_CLIENT_MACHINE is this
// host's name, or not set).
common::FocusedWindow XFocusedApplication(_XDisplay* display, unsigned long window);

// The focused X window, followed on the program's connection: the window that the window
// manager names active on the root (_NET_ACTIVE_WINDOW), and its application, kept from
// the property changes of the root and of that window. Without that hint, the X input
// focus is asked each time. None (0) when no X window has the focus: mutter names none, or
// a 1x1 override-redirect window of its own, while a Wayland window has it.
//
// Its events come through HandleEvent, ahead of the hotkeys' (a focus change made before a
// key press is read before it); a paste's question first takes the changes already
// received out of the connection's queue (a paste asked on the command line follows no
// key event), with no round trip.
class XFocus {
public:
    explicit XFocus(XConnection& connection);
    ~XFocus();
    XFocus(const XFocus&) = delete;
    XFocus& operator=(const XFocus&) = delete;

    void HandleEvent(_XEvent& event);

    unsigned long Focused();
    common::FocusedWindow Application();
    // Whether an Xwayland window has the keyboard focus (mutter names none while a Wayland
    // window has it).
    bool WindowFocused() { return Focused() != 0; }

private:
    class Queries;
    // Handles the property changes that the connection holds already.
    void CatchUp();
    bool Handle(unsigned long window, unsigned long atom);

    _XDisplay* display_;
    unsigned long root_;
    unsigned long activeAtom_;
    unsigned long pidAtom_;
    unsigned long machineAtom_;
    std::unique_ptr<Queries> queries_;
    std::unique_ptr<FocusFollower> follower_;
};

}  // namespace vostrel::x11
