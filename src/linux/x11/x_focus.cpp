#include "linux/x11/x_focus.h"

#include "core/text.h"
#include "linux/common/owners.h"
#include "linux/x11/focus_follow.h"
#include "linux/x11/x_connection.h"

#include <unistd.h>

#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vostrel::x11 {

namespace {

// The window that the root's _NET_ACTIVE_WINDOW names (None for none); nothing where the
// root has no such property.
std::optional<unsigned long> ActiveWindowProperty(Display* display, Atom active) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &raw);
    const common::Owned<unsigned char, XFree> data(raw);
    if (status != Success || type == None) return std::nullopt;
    const Window window = data != nullptr && type == XA_WINDOW && format == 32 && count == 1
                              ? static_cast<Window>(*reinterpret_cast<unsigned long*>(data.get()))
                              : None;
    if (window == None) return None;
    // A window manager never makes an override-redirect window active: mutter 48 names a
    // 1x1 window of its own while a Wayland window has the focus.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.override_redirect != False) return None;
    return window;
}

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

class XFocus::Queries : public FocusQueries {
public:
    Queries(Display* display, Atom active) : display_(display), active_(active) {}

    std::optional<unsigned long> ActiveWindow() override { return ActiveWindowProperty(display_, active_); }

    unsigned long FocusOfInput() override {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == PointerRoot || focus == DefaultRootWindow(display_)) return None;
        return focus;
    }

    common::FocusedWindow Application(unsigned long window) override {
        return XFocusedApplication(display_, window);
    }

    void Watch(unsigned long window) override {
        // The windows are other clients'; the program's connection selects nothing else on
        // them. One already gone reports an error, which the connection drops.
        if (watched_ != None) XSelectInput(display_, watched_, NoEventMask);
        if (window != None) XSelectInput(display_, window, PropertyChangeMask);
        watched_ = window;
    }

private:
    Display* display_;
    Atom active_;
    Window watched_ = None;
};

XFocus::XFocus(XConnection& connection)
    : display_(connection.display()),
      root_(connection.root()),
      activeAtom_(XInternAtom(display_, "_NET_ACTIVE_WINDOW", False)),
      pidAtom_(XInternAtom(display_, "_NET_WM_PID", False)),
      machineAtom_(XA_WM_CLIENT_MACHINE) {
    // Nothing else of the connection's selects events on the root: its key events come from
    // grabs.
    XSelectInput(display_, root_, PropertyChangeMask);
    queries_ = std::make_unique<Queries>(display_, activeAtom_);
    follower_ = std::make_unique<FocusFollower>(*queries_);
}

XFocus::~XFocus() = default;

bool XFocus::Handle(unsigned long window, unsigned long atom) {
    if (window == root_) {
        if (atom != activeAtom_) return false;
        follower_->ActiveWindowChanged();
        return true;
    }
    if (window != follower_->watched()) return false;
    if (atom == XA_WM_CLASS || atom == pidAtom_ || atom == machineAtom_) follower_->ApplicationChanged(window);
    return true;
}

void XFocus::HandleEvent(XEvent& event) {
    if (event.type == PropertyNotify) Handle(event.xproperty.window, event.xproperty.atom);
}

void XFocus::CatchUp() {
    struct Wanted {
        Window root, watched;
        Atom active;
    } wanted{root_, follower_->watched(), activeAtom_};
    XEvent event;
    // Reads what the socket holds without waiting; the other events stay queued in order.
    while (XCheckIfEvent(display_, &event, [](Display*, XEvent* e, XPointer argument) -> Bool {
        const auto* w = reinterpret_cast<const Wanted*>(argument);
        if (e->type != PropertyNotify) return False;
        return (e->xproperty.window == w->root && e->xproperty.atom == w->active) ||
               (w->watched != None && e->xproperty.window == w->watched);
    }, reinterpret_cast<XPointer>(&wanted))) {
        Handle(event.xproperty.window, event.xproperty.atom);
        wanted.watched = follower_->watched();
    }
}

unsigned long XFocus::Focused() {
    CatchUp();
    return follower_->Window();
}

common::FocusedWindow XFocus::Application() {
    CatchUp();
    return follower_->Application();
}

}  // namespace vostrel::x11
