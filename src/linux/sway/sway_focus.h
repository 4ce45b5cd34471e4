// The window that has sway's focus, followed from sway's events: read once from sway's
// tree of containers at the start, then kept by the window events (focus, close, title,
// move, ...) and the workspace events (the focus on a workspace without windows) of the
// hotkey service's subscription (sway_hotkeys.h). A paste reads what is kept and asks sway
// nothing. A window is named by its app_id (Wayland), or its WM_CLASS instance and class
// (Xwayland), and comes with its process.
#pragma once

#include <cstdint>
#include <string>

#include "linux/common/paste_target.h"

namespace vostrel::sway {

// The focused window in a reply to GET_TREE; none when no window has the focus.
common::FocusedWindow FocusedWindowInTree(const std::string& tree);

class SwayFocus {
public:
    // The kinds of events it follows, as sway's IPC numbers them.
    static constexpr std::uint32_t kWorkspaceEvent = 0x80000000u | 0;
    static constexpr std::uint32_t kWindowEvent = 0x80000000u | 3;

    // A reply to GET_TREE: the focus as it is now.
    void ReadTree(const std::string& tree);
    // An event of the subscription, by its type; events of other kinds change nothing.
    void Handle(std::uint32_t type, const std::string& payload);

    const common::FocusedWindow& focused() const { return window_; }

    // Whether the events come: set while the hotkey service's subscription carries them.
    bool following() const { return following_; }
    void SetFollowing(bool following) { following_ = following; }

private:
    long long id_ = -1;  // sway's node id of the focused window; -1 for none
    common::FocusedWindow window_;
    bool following_ = false;
};

}  // namespace vostrel::sway
