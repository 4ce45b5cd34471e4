// A helper of the Linux integration tests for the X errors that the program drops on its
// own connections (the clipboard's, and the primary selection's made later):
//
//   vostrel_x_errors    opens three connections, quietens the first two with the
//                       program's IgnoreXErrors, in that order, and makes an X error on
//                       each; prints a line per connection, "<n> quiet" or "<n> heard"
//                       (heard: the handler that was there before, Qt's in the program,
//                       got the error)
// The program's header (Qt's) before Xlib's, whose macros Qt's headers would trip over.
#include "linux/x11/x_connection.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

Display* gHeardOn = nullptr;

int Heard(Display* display, XErrorEvent*) {
    gHeardOn = display;
    return 0;
}

// A BadWindow error: a window of the connection's own, mapped after it was destroyed.
void MakeError(Display* display) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    XMapWindow(display, window);
    XSync(display, False);
}

}  // namespace

int main() {
    XSetErrorHandler(Heard);
    Display* displays[3] = {XOpenDisplay(nullptr), XOpenDisplay(nullptr), XOpenDisplay(nullptr)};
    for (Display* display : displays) {
        if (display == nullptr) {
            std::fprintf(stderr, "no display\n");
            return 1;
        }
    }
    vostrel::x11::IgnoreXErrors(displays[0]);
    vostrel::x11::IgnoreXErrors(displays[1]);
    for (int index = 0; index < 3; ++index) {
        gHeardOn = nullptr;
        MakeError(displays[index]);
        std::printf("%d %s\n", index + 1, gHeardOn == displays[index] ? "heard" : "quiet");
    }
    vostrel::x11::HearXErrors(displays[0]);
    gHeardOn = nullptr;
    MakeError(displays[0]);
    std::printf("1 %s after HearXErrors\n", gHeardOn == displays[0] ? "heard" : "quiet");
    for (Display* display : displays) XCloseDisplay(display);
    return 0;
}
