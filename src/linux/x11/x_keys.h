// Synthesized key events through the XTest extension, for Windows key codes.
#pragma once

#include "core/system.h"
#include "linux/x11/x_connection.h"

namespace vostrel::x11 {

class XKeyInjector : public IKeyInjector {
public:
    explicit XKeyInjector(XConnection& connection) : connection_(connection) {}

    // Ends this program's active key grab first (a hotkey's own grab lasts until its key
    // is released), so that the event reaches the window that has the focus.
    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) override;

private:
    XConnection& connection_;
};

}  // namespace vostrel::x11
