// The measuring end of the Linux benchmark (linux_bench.py).
//
//   vostrel_bench_probe latency KEYSYM COUNT INTERVAL_MS [CLASS]
//     Opens a window, takes the keyboard focus, then COUNT times: presses and releases
//     the key through XTest and waits for the paste that answers it (a Ctrl+V or
//     Ctrl+Shift+V arriving, the CLIPBOARD selection converted to UTF-8 text). Prints one
//     latency per line in milliseconds (press sent -> text received), "lost" for a press
//     answered within 2 s by nothing. Presses start INTERVAL_MS apart (0: each right after
//     the last paste). CLASS: the window's WM_CLASS (instance and class), e.g. a
//     terminal's, which the program pastes into with Ctrl+Shift+V.
//
//   vostrel_bench_probe press KEYSYM
//     For each line read on standard input: prints the time (CLOCK_MONOTONIC, in
//     nanoseconds), then presses and releases the key through XTest into whatever has the
//     focus. The application that receives the paste notes the time of its arrival.
//
//   vostrel_bench_probe start TITLE KEYSYM -- COMMAND...
//     Starts COMMAND and prints the milliseconds until a top-level window titled TITLE
//     is mapped, then whether KEYSYM (without modifiers) is grabbed by then.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Waits up to `limit` for an event of the connection; false on timeout.
bool NextEvent(Display* display, XEvent* event, Clock::time_point deadline) {
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
    XNextEvent(display, event);
    return true;
}

int gError = 0;
int RecordError(Display*, XErrorEvent* event) {
    gError = event->error_code;
    return 0;
}

int Latency(const char* keysymName, int count, int intervalMs, const char* windowClass) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    if (key == 0) return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 50, 0, 0, 0);
    XStoreName(display, window, "Vostrel bench probe");
    if (windowClass != nullptr) {
        std::string name(windowClass), className(windowClass);
        XClassHint hint{name.data(), className.data()};
        XSetClassHint(display, window, &hint);
    }
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "VOSTREL_BENCH", False);

    auto next = Clock::now();
    for (int press = 0; press < count; ++press) {
        if (intervalMs > 0) {
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(intervalMs);
        }
        const auto sent = Clock::now();
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        const auto deadline = sent + std::chrono::seconds(2);
        bool pasted = false;
        XEvent event;
        while (!pasted && NextEvent(display, &event, deadline)) {
            if (event.type == KeyPress && (event.xkey.state & ControlMask)) {
                KeySym keysym = NoSymbol;
                char buffer[8];
                XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
                if (keysym == XK_v || keysym == XK_V)
                    XConvertSelection(display, clipboard, utf8, property, window, event.xkey.time);
            } else if (event.type == SelectionNotify && event.xselection.property != None) {
                XDeleteProperty(display, window, property);
                pasted = true;
            }
        }
        if (pasted) std::printf("%.3f\n", Milliseconds(Clock::now() - sent));
        else std::printf("lost\n");
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}

int Press(const char* keysymName) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    if (key == 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int c; (c = std::getchar()) != EOF;) {
        if (c != '\n') continue;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}

int Start(const char* title, const char* keysymName, char** command) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Not our output: the caller reads ours to its end.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    const auto deadline = started + std::chrono::seconds(30);
    double mapped = -1;
    XEvent event;
    while (mapped < 0 && NextEvent(display, &event, deadline)) {
        if (event.type != MapNotify) continue;
        char* name = nullptr;
        if (XFetchName(display, event.xmap.window, &name) && name != nullptr) {
            if (std::strcmp(name, title) == 0) mapped = Milliseconds(Clock::now() - started);
            XFree(name);
        }
    }
    // Held by the program by now? A grab of ours fails with BadAccess if it is.
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XSetErrorHandler(RecordError);
    gError = 0;
    XGrabKey(display, key, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    const bool held = gError == BadAccess;
    if (!held) XUngrabKey(display, key, 0, root);
    XSync(display, False);
    std::printf("%.3f %s %d\n", mapped, held ? "grabbed" : "free", static_cast<int>(child));
    std::fflush(stdout);
    XCloseDisplay(display);
    return mapped < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "latency") == 0)
        return Latency(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc >= 6 ? argv[5] : nullptr);
    if (argc >= 3 && std::strcmp(argv[1], "press") == 0) return Press(argv[2]);
    if (argc >= 6 && std::strcmp(argv[1], "start") == 0 && std::strcmp(argv[4], "--") == 0)
        return Start(argv[2], argv[3], argv + 5);
    std::fprintf(stderr, "usage: %s latency KEYSYM COUNT INTERVAL_MS [CLASS] | press KEYSYM | start TITLE KEYSYM -- COMMAND...\n", argv[0]);
    return 2;
}
