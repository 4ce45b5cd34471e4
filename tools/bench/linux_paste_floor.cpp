// The floor of the Linux benchmark (linux_bench.py): the least a program can do for a
// paste hotkey on X. It grabs one key on the root window and, on each press, ends the
// grab and sends Ctrl+V through XTest; the text comes from a selection that another
// process owns. Nothing else: no window, no clipboard of its own.
//
//   vostrel_bench_floor KEYSYM [shift]   (shift: Ctrl+Shift+V, a terminal's paste)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KEYSYM [shift]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Window root = DefaultRootWindow(display);
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    const KeyCode shift = argc > 2 && std::strcmp(argv[2], "shift") == 0 ? XKeysymToKeycode(display, XK_Shift_L) : 0;
    XGrabKey(display, key, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type != KeyPress || event.xkey.keycode != key) continue;
        XUngrabKeyboard(display, CurrentTime);
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        if (shift != 0) XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, v, True, CurrentTime);
        XTestFakeKeyEvent(display, v, False, CurrentTime);
        if (shift != 0) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XFlush(display);
    }
}
