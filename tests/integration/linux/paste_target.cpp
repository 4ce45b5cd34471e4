// The paste target of the Linux integration tests: a plain Xlib window with a one-line
// text of its own. It types the keys it receives, pastes the CLIPBOARD selection on
// Ctrl+V (as UTF-8 text), and records every change:
//   <out>.text  the whole text after each change (replaced atomically);
//   <out>.log   one line per event: "press <keysym>", "release <keysym>",
//               "paste <hex of the UTF-8 bytes>", "paste-refused".
//
//   vostrel_paste_target <out> [title]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string gOut;
std::string gText;

void Log(const std::string& line) {
    std::ofstream log(gOut + ".log", std::ios::app);
    log << line << '\n';
}

void SaveText() {
    const std::string temporary = gOut + ".text.tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << gText;
    }
    std::rename(temporary.c_str(), (gOut + ".text").c_str());
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Draws the text's end only: a request has a length limit, and a long run of pastes (the
// soak benchmark) makes the text far longer than the window shows.
void Redraw(Display* display, Window window, GC gc) {
    constexpr std::size_t kShown = 200;
    const std::size_t from = gText.size() > kShown ? gText.size() - kShown : 0;
    XClearWindow(display, window);
    XDrawString(display, window, gc, 10, 30, gText.c_str() + from, static_cast<int>(gText.size() - from));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT [TITLE]\n", argv[0]);
        return 2;
    }
    gOut = argv[1];
    const char* title = argc > 2 ? argv[2] : "Vostrel paste target";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 20, 20, 480, 60, 1,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, title);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "VOSTREL_TARGET_PASTE", False);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XMapWindow(display, window);
    SaveText();
    XFlush(display);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case Expose: Redraw(display, window, gc); break;
        case KeyPress:
        case KeyRelease: {
            char buffer[32] = {};
            KeySym keysym = NoSymbol;
            const int length = XLookupString(&event.xkey, buffer, sizeof buffer - 1, &keysym, nullptr);
            const char* name = XKeysymToString(keysym);
            Log(std::string(event.type == KeyPress ? "press " : "release ") + (name ? name : "NoSymbol"));
            if (event.type != KeyPress) break;
            if ((event.xkey.state & ControlMask) && (keysym == XK_v || keysym == XK_V)) {
                XDeleteProperty(display, window, property);
                XConvertSelection(display, clipboard, utf8, property, window, event.xkey.time);
            } else if (keysym == XK_BackSpace) {
                while (!gText.empty() && (static_cast<unsigned char>(gText.back()) & 0xC0) == 0x80) gText.pop_back();
                if (!gText.empty()) gText.pop_back();
                SaveText();
                Redraw(display, window, gc);
            } else if (length == 1 && !(event.xkey.state & (ControlMask | Mod1Mask)) &&
                       static_cast<unsigned char>(buffer[0]) >= 0x20 && static_cast<unsigned char>(buffer[0]) < 0x7F) {
                gText += buffer[0];
                SaveText();
                Redraw(display, window, gc);
            }
            break;
        }
        case SelectionNotify: {
            if (event.xselection.property == None) {
                Log("paste-refused");
                break;
            }
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                               &items, &after, &data);
            const std::string pasted = data != nullptr ? std::string(reinterpret_cast<char*>(data), items) : std::string();
            if (data != nullptr) XFree(data);
            Log("paste " + Hex(pasted));
            gText += pasted;
            SaveText();
            Redraw(display, window, gc);
            break;
        }
        default: break;
        }
    }
}
