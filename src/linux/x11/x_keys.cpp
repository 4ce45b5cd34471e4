/*
 * Translates a Windows key code to this keyboard's and sends its press or release through XTest.
 */
#include "linux/x11/x_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>


namespace vostrel::x11 {

void XKeyInjector::KeybdEvent(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) {
    const unsigned keycode = connection_.KeycodeForVk(vk);
    if (keycode == 0) return;
    Display* display = connection_.display();
    // Requests of one connection are handled in order, so the grab ends first.
    XUngrabKeyboard(display, CurrentTime);
    XTestFakeKeyEvent(display, keycode, (flags & kKeyEventKeyUp) ? False : True, CurrentTime);
    XFlush(display);
}

}  // namespace vostrel::x11
