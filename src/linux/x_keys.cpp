/*
 * Turns virtual-key codes into X keycodes and sends them as key presses or releases through the
 * XTest extension.
 */
#include "x_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "keymap.h"

namespace vostrel::x11 {

unsigned XKeyInjector::KeycodeFor(std::uint8_t vk) const {
    const std::uint32_t keysym = KeysymForVk(vk);
    if (keysym != 0) {
        if (const KeyCode code = XKeysymToKeycode(connection_.display(), keysym)) return code;
    }
    return UsPositionKeycode(vk);
}

void XKeyInjector::KeybdEvent(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) {
    const unsigned keycode = KeycodeFor(vk);
    if (keycode == 0) return;
    Display* display = connection_.display();
    // While this client held the keyboard grab, the key would come back to it rather than to the
    // focused window.
    XUngrabKeyboard(display, CurrentTime);
    XTestFakeKeyEvent(display, keycode, (flags & kKeyEventKeyUp) ? False : True, CurrentTime);
    XFlush(display);
}

}  // namespace vostrel::x11
