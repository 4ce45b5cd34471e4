// The focused X window and its application, followed from the changes of the root's
// _NET_ACTIVE_WINDOW instead of asked of X at each paste. Where the window manager sets no
// _NET_ACTIVE_WINDOW (no window manager, or an old one), the X input focus is asked each
// time, as nothing tells its changes. Plain code over what it asks X (FocusQueries); the
// events come through XFocus (x_focus.h).
#pragma once

#include <optional>

#include "linux/common/paste_target.h"

namespace vostrel::x11 {

// What the follower asks X.
class FocusQueries {
public:
    virtual ~FocusQueries() = default;
    // The window that the root's _NET_ACTIVE_WINDOW names, 0 for none; nothing when the
    // root has no such property.
    virtual std::optional<unsigned long> ActiveWindow() = 0;
    // The window that has the X input focus, 0 for none.
    virtual unsigned long FocusOfInput() = 0;
    // The window's application: its names and process.
    virtual common::FocusedWindow Application(unsigned long window) = 0;
    // Reports the property changes of that window from now on, and no longer those of the
    // window watched before; 0 for none.
    virtual void Watch(unsigned long window) = 0;
};

class FocusFollower {
public:
    // Reads the active window as it is now.
    explicit FocusFollower(FocusQueries& x);

    // The root's _NET_ACTIVE_WINDOW changed, or went, or came.
    void ActiveWindowChanged();
    // A property that names a window's application (WM_CLASS, _NET_WM_PID,
    // WM_CLIENT_MACHINE) changed on that window.
    void ApplicationChanged(unsigned long window);

    // The focused window (0 for none) and its application: as followed, or asked now
    // where nothing is followed.
    unsigned long Window();
    common::FocusedWindow Application();

    // Whether the window manager's property is followed; the window watched for changes
    // of its application (0 for none).
    bool following() const { return following_; }
    unsigned long watched() const { return watched_; }

private:
    FocusQueries& x_;
    bool following_ = false;
    unsigned long window_ = 0;
    unsigned long watched_ = 0;
    common::FocusedWindow application_;
};

}  // namespace vostrel::x11
