// The floor of the Linux benchmark (linux_bench.py): the least a program can do for a
// paste hotkey on X. It grabs one key on the root window and, on each press, ends the
// grab and sends Ctrl+V through XTest; the text comes from a selection that another
// process owns. Nothing else: no window, no clipboard of its own.
//
//   vostrel_bench_floor KEYSYM
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KEYSYM\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Window root = DefaultRootWindow(display);
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    XGrabKey(display, key, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type != KeyPress || event.xkey.keycode != key) continue;
        XUngrabKeyboard(display, CurrentTime);
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, v, True, CurrentTime);
        XTestFakeKeyEvent(display, v, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XFlush(display);
    }
}
