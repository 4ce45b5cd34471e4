// The paste keystroke in a session whose own key mechanism cannot reach Xwayland's
// windows the way XTest does (GNOME): each keystroke goes by XTest while an Xwayland
// window has the focus, and through the session's mechanism otherwise. A chord (keys
// pressed until all are up again) keeps the route it started on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "core/system.h"

namespace vostrel::session {

class FocusRoutedKeys : public IKeyInjector {
public:
    // native may be null: then keystrokes for a Wayland window are dropped (XTest would
    // not reach it either).
    FocusRoutedKeys(IKeyInjector& x, std::unique_ptr<IKeyInjector> native, std::function<bool()> xWindowFocused);

    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) override;

private:
    IKeyInjector& x_;
    std::unique_ptr<IKeyInjector> native_;
    std::function<bool()> xWindowFocused_;
    IKeyInjector* route_ = nullptr;  // the route of the chord under way, if any
    bool routed_ = false;
    std::set<std::uint8_t> down_;    // keys pressed on that route and not released yet
};

}  // namespace vostrel::session
