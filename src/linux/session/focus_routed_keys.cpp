/*
 * Sends each key event to one of two injectors, chosen by which kind of window has the focus when
 * a chord begins. down_ tracks the pressed keys, and the choice holds until it is empty.
 */
#include "linux/session/focus_routed_keys.h"

#include "linux/common/log.h"

namespace vostrel::session {

FocusRoutedKeys::FocusRoutedKeys(IKeyInjector& x, std::unique_ptr<IKeyInjector> native,
                                 std::function<bool()> xWindowFocused)
    : x_(x), native_(std::move(native)), xWindowFocused_(std::move(xWindowFocused)) {}

void FocusRoutedKeys::KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) {
    const bool up = (flags & kKeyEventKeyUp) != 0;
    if (!routed_) {
        // For Ctrl+V the focus is asked once, at Ctrl down; V down, V up and Ctrl up follow the
        // same route.
        route_ = xWindowFocused_() ? &x_ : native_.get();
        routed_ = true;
        qCDebug(common::lcPaste, "paste keys %s", route_ == &x_      ? "by XTest: an Xwayland window has the focus"
                                                  : route_ != nullptr ? "through the session's mechanism: a Wayland window has the focus"
                                                                      : "dropped: a Wayland window has the focus, and nothing reaches it");
    }
    IKeyInjector* route = route_;
    if (up) down_.erase(vk);
    else down_.insert(vk);
    // With every key up again the chord is over: the next key asks for the focus anew.
    if (down_.empty()) routed_ = false;
    // A dropped chord is still tracked above, so its last release ends it as usual.
    if (route != nullptr) route->KeybdEvent(vk, scan, flags, extraInfo);
}

}  // namespace vostrel::session
