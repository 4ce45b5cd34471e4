// The measuring end of terminal_clipboard_reads.py: whether an X client reads the
// clipboard as soon as it changes, and whether its paste survives a keystroke that comes
// while that read is open.
//
//   vostrel_clipboard_reads watch WINDOW ROUNDS
//     Takes CLIPBOARD ROUNDS times, 400 ms apart, and serves it. Prints one line per
//     round: the milliseconds from the claim to the first request from WINDOW's client
//     and the target it asked for, or "none".
//   vostrel_clipboard_reads paste WINDOW ROUNDS at-once|wait
//     Takes CLIPBOARD ROUNDS times, holding the text <N> in round N, and sends
//     Ctrl+Shift+V through XTest: at once, or once the first request from WINDOW's client
//     has been answered (at most 50 ms, as the program waits). Serves for 300 ms after
//     each keystroke. The terminal's reader shows which texts arrived.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// Xlibint.h's min and max macros would break the standard headers above.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using Clock = std::chrono::steady_clock;

struct Owner {
    Display* display;
    Window window;
    Atom clipboard, targets, utf8, textPlainUtf8, text;
    unsigned long clientMask;  // the bits of a resource identifier that name its client
    std::string content;
};

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Answers every request until the deadline; stops at the first request from `client`'s
// connection when `untilClient`. Returns that request's target, or None when none came.
Atom Serve(Owner& owner, Window client, Clock::time_point deadline, bool untilClient, Clock::duration* after,
           Clock::time_point claimed) {
    Atom first = None;
    for (;;) {
        while (XPending(owner.display) == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return first;
            pollfd fd{ConnectionNumber(owner.display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left));
        }
        XEvent event;
        XNextEvent(owner.display, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        if (request.target == owner.targets) {
            const Atom offered[] = {owner.targets, owner.utf8, owner.textPlainUtf8, owner.text, XA_STRING};
            XChangeProperty(owner.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 5);
            reply.xselection.property = property;
        } else if (request.target == owner.utf8 || request.target == owner.textPlainUtf8 ||
                   request.target == owner.text || request.target == XA_STRING) {
            XChangeProperty(owner.display, request.requestor, property,
                            request.target == owner.text ? owner.utf8 : request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(owner.content.data()),
                            static_cast<int>(owner.content.size()));
            reply.xselection.property = property;
        }
        XSendEvent(owner.display, request.requestor, False, NoEventMask, &reply);
        XSync(owner.display, False);
        if (first == None && (request.requestor & ~owner.clientMask) == (client & ~owner.clientMask)) {
            first = request.target;
            if (after != nullptr) *after = Clock::now() - claimed;
            if (untilClient) return first;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool watch = argc == 4 && std::strcmp(argv[1], "watch") == 0;
    const bool paste = argc == 5 && std::strcmp(argv[1], "paste") == 0;
    if (!watch && !paste) {
        std::fprintf(stderr, "usage: %s watch WINDOW ROUNDS | paste WINDOW ROUNDS at-once|wait\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Window client = std::strtoul(argv[2], nullptr, 0);
    const int rounds = std::atoi(argv[3]);
    const bool wait = paste && std::strcmp(argv[4], "wait") == 0;
    const auto intern = [display](const char* name) { return XInternAtom(display, name, False); };
    Owner owner{display,
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0),
                intern("CLIPBOARD"),
                intern("TARGETS"),
                intern("UTF8_STRING"),
                intern("text/plain;charset=utf-8"),
                intern("TEXT"),
                reinterpret_cast<_XPrivDisplay>(display)->private4,
                {}};
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    for (int round = 0; round < rounds; ++round) {
        char content[16];
        std::snprintf(content, sizeof content, "<%d>", round);
        owner.content = content;
        const auto claimed = Clock::now();
        XSetSelectionOwner(display, owner.clipboard, owner.window, CurrentTime);
        XFlush(display);
        if (watch) {
            Clock::duration after{};
            const Atom target = Serve(owner, client, claimed + std::chrono::milliseconds(400), false, &after, claimed);
            if (target == None) {
                std::printf("none\n");
            } else {
                char* name = XGetAtomName(display, target);
                std::printf("%.3f %s\n", Milliseconds(after), name);
                XFree(name);
            }
            std::fflush(stdout);
            continue;
        }
        if (wait) Serve(owner, client, claimed + std::chrono::milliseconds(50), true, nullptr, claimed);
        for (const auto& [key, down] : {std::pair{control, True}, {shift, True}, {v, True}, {v, False},
                                        {shift, False}, {control, False}})
            XTestFakeKeyEvent(display, key, down, CurrentTime);
        XFlush(display);
        Serve(owner, client, Clock::now() + std::chrono::milliseconds(300), false, nullptr, claimed);
    }
    XCloseDisplay(display);
    return 0;
}
