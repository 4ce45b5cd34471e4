#include "linux/x11/x_focus.h"

#include "core/text.h"
#include "linux/common/owners.h"

#include <unistd.h>

#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vostrel::x11 {

unsigned long FocusedXWindow(Display* display) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &raw);
        const common::Owned<unsigned char, XFree> data(raw);
        if (status == Success && data != nullptr) {
            const Window window = type == XA_WINDOW && format == 32 && count == 1
                                      ? static_cast<Window>(*reinterpret_cast<unsigned long*>(data.get()))
                                      : None;
            if (window == None) return None;
            // A window manager never makes an override-redirect window active: mutter 48
            // names a 1x1 window of its own while a Wayland window has the focus.
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.override_redirect != False)
                return None;
            return window;
        }
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == PointerRoot || focus == DefaultRootWindow(display)) return None;
    return focus;
}

bool XWindowFocused(Display* display) { return FocusedXWindow(display) != None; }

namespace {

// The window's process, by _NET_WM_PID; 0 where it does not tell, or runs elsewhere.
long XWindowProcess(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                          &count, &after, &raw);
    const common::Owned<unsigned char, XFree> data(raw);
    if (status != Success || data == nullptr || type != XA_CARDINAL || format != 32 || count != 1) return 0;
    const long pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data.get()) & 0xFFFFFFFFUL);
    // A process number is this machine's only where the client runs on it.
    XTextProperty machine{};
    if (XGetWMClientMachine(display, window, &machine) != 0) {
        const common::Owned<unsigned char, XFree> owned(machine.value);
        char host[256] = {};
        if (machine.value != nullptr && machine.format == 8 &&
            (gethostname(host, sizeof host - 1) != 0 ||
             std::string_view(reinterpret_cast<const char*>(machine.value), machine.nitems) != host))
            return 0;
    }
    return pid > 0 ? pid : 0;
}

}  // namespace

std::vector<Text> XApplicationNames(Display* display, unsigned long window) {
    return XFocusedApplication(display, window).names;
}

common::FocusedWindow XFocusedApplication(Display* display, unsigned long window) {
    const Window root = DefaultRootWindow(display);
    // A client may give the focus to a window inside its top-level one (xterm does).
    for (int depth = 0; window != None && window != root && depth < 16; ++depth) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0) {
            const common::Owned<char, XFree> name(hint.res_name), windowClass(hint.res_class);
            common::FocusedWindow focused;
            for (const char* part : {name.get(), windowClass.get()})
                if (part != nullptr && *part != '\0') focused.names.push_back(FromUtf8(part));
            focused.pid = XWindowProcess(display, window);
            return focused;
        }
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) break;
        const common::Owned<Window, XFree> childList(children);
        window = parent;
    }
    return {};
}

}  // namespace vostrel::x11
