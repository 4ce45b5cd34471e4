/*
 * Caches the active window and its application as changes are reported, so reads ask X nothing
 * while following_ is true.
 */
#include "linux/x11/focus_follow.h"

namespace vostrel::x11 {

FocusFollower::FocusFollower(FocusQueries& x) : x_(x) { ActiveWindowChanged(); }

void FocusFollower::ActiveWindowChanged() {
    const std::optional<unsigned long> active = x_.ActiveWindow();
    // A property that names no window (0) still counts as followed: Window() then returns 0 and
    // does not ask for the input focus.
    following_ = active.has_value();
    window_ = active.value_or(0);
    // Watched before its application is read: a change in between is reported.
    if (window_ != watched_) {
        x_.Watch(window_);
        watched_ = window_;
    }
    application_ = window_ != 0 ? x_.Application(window_) : common::FocusedWindow{};
}

void FocusFollower::ApplicationChanged(unsigned long window) {
    // A late report about a window no longer active must not replace application_.
    if (following_ && window != 0 && window == window_) application_ = x_.Application(window);
}

unsigned long FocusFollower::Window() { return following_ ? window_ : x_.FocusOfInput(); }

common::FocusedWindow FocusFollower::Application() {
    if (following_) return application_;
    const unsigned long window = x_.FocusOfInput();
    return window != 0 ? x_.Application(window) : common::FocusedWindow{};
}

}  // namespace vostrel::x11
