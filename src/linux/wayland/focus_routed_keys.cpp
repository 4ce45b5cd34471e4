#include "linux/wayland/focus_routed_keys.h"

// Qt's headers before Xlib's, whose macros they would trip over.
#include "linux/log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vostrel::wayland {

bool XWindowFocused(Display* display) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &data);
        if (status == Success && data != nullptr) {
            const Window window = type == XA_WINDOW && format == 32 && count == 1
                                      ? static_cast<Window>(*reinterpret_cast<unsigned long*>(data))
                                      : None;
            XFree(data);
            if (window == None) return false;
            // A window manager never makes an override-redirect window active: mutter 48
            // names a 1x1 window of its own while a Wayland window has the focus.
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, window, &attributes) == 0 || attributes.override_redirect == False;
        }
        if (data != nullptr) XFree(data);
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus != None && focus != PointerRoot && focus != DefaultRootWindow(display);
}

FocusRoutedKeys::FocusRoutedKeys(IKeyInjector& x, std::unique_ptr<IKeyInjector> native,
                                 std::function<bool()> xWindowFocused)
    : x_(x), native_(std::move(native)), xWindowFocused_(std::move(xWindowFocused)) {}

void FocusRoutedKeys::KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) {
    const bool up = (flags & kKeyEventKeyUp) != 0;
    if (!routed_) {
        route_ = xWindowFocused_() ? &x_ : native_.get();
        routed_ = true;
        qCDebug(lcPaste, "paste keys %s", route_ == &x_      ? "by XTest: an Xwayland window has the focus"
                                          : route_ != nullptr ? "through the session's mechanism: a Wayland window has the focus"
                                                              : "dropped: a Wayland window has the focus, and nothing reaches it");
    }
    IKeyInjector* route = route_;
    if (up) down_.erase(vk);
    else down_.insert(vk);
    // With every key up again the chord is over: the next key asks for the focus anew.
    if (down_.empty()) routed_ = false;
    if (route != nullptr) route->KeybdEvent(vk, scan, flags, extraInfo);
}

}  // namespace vostrel::wayland
