// A helper of the Linux integration tests for the program's key grabs:
//
//   vostrel_key_grabs watch <out>        records every client's GrabKey and UngrabKey
//                                        requests, one line each ("grab <keycode>
//                                        <modifiers>", "ungrab <keycode> <modifiers>"),
//                                        after a first line "ready"; runs until ended
//   vostrel_key_grabs map <keycode> <keysym name | NoSymbol>
//                                        gives a key code one keysym (as xmodmap's
//                                        "keycode N = name"): every client gets a
//                                        keyboard mapping notification
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

FILE* gOut = nullptr;

void Record(XPointer, XRecordInterceptData* data) {
    if (data->category == XRecordFromClient && data->data != nullptr) {
        const unsigned char* request = data->data;
        if (request[0] == X_GrabKey) {
            const auto* grab = reinterpret_cast<const xGrabKeyReq*>(request);
            std::fprintf(gOut, "grab %u %u\n", grab->key, grab->modifiers);
        } else if (request[0] == X_UngrabKey) {
            const auto* ungrab = reinterpret_cast<const xUngrabKeyReq*>(request);
            std::fprintf(gOut, "ungrab %u %u\n", ungrab->key, ungrab->modifiers);
        }
        std::fflush(gOut);
    }
    XRecordFreeData(data);
}

int Watch(const char* path) {
    Display* control = XOpenDisplay(nullptr);
    Display* recording = XOpenDisplay(nullptr);
    int major = 0;
    int minor = 0;
    if (control == nullptr || recording == nullptr || !XRecordQueryVersion(control, &major, &minor)) {
        std::fprintf(stderr, "no display with the RECORD extension\n");
        return 1;
    }
    gOut = std::fopen(path, "w");
    if (gOut == nullptr) return 1;
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_GrabKey;
    range->core_requests.last = X_UngrabKey;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);
    if (!XRecordEnableContextAsync(recording, context, Record, nullptr)) return 1;
    // The context records from here on.
    std::fprintf(gOut, "ready\n");
    std::fflush(gOut);
    for (;;) {
        XRecordProcessReplies(recording);
        usleep(5000);
    }
}

int Map(const char* code, const char* name) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    KeySym keysym = std::strcmp(name, "NoSymbol") == 0 ? NoSymbol : XStringToKeysym(name);
    if (keysym == NoSymbol && std::strcmp(name, "NoSymbol") != 0) return 2;
    XChangeKeyboardMapping(display, std::atoi(code), 1, &keysym, 1);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "watch") == 0) return Watch(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "map") == 0) return Map(argv[2], argv[3]);
    std::fprintf(stderr, "usage: vostrel_key_grabs watch <out> | map <keycode> <keysym>\n");
    return 2;
}
