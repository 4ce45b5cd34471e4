#include "linux/x11/x_connection.h"

#include "linux/common/keymap.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

// Xlib after Qt: its macros would break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vostrel::x11 {

namespace {

Display* gOwnDisplay = nullptr;
// The other connections whose errors are dropped; their threads' errors come here too.
std::mutex gQuietMutex;
std::vector<Display*> gQuietDisplays;
XErrorTrap* gTrap = nullptr;
XErrorHandler gPreviousHandler = nullptr;
bool gHandlerInstalled = false;

// Errors of our connection go to the innermost trap, or are dropped: none of them is
// worth ending the program for (Xlib's default handler would). Errors of other
// connections in the process go to the handler that was there before.
int TrapErrors(Display* display, XErrorEvent* event) {
    if (display == gOwnDisplay) {
        if (gTrap != nullptr) gTrap->Record(event->error_code);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(gQuietMutex);
        if (std::find(gQuietDisplays.begin(), gQuietDisplays.end(), display) != gQuietDisplays.end()) return 0;
    }
    return gPreviousHandler != nullptr ? gPreviousHandler(display, event) : 0;
}

std::atomic<void (*)()> gBeforeLoss{nullptr};
XIOErrorHandler gPreviousIOHandler = nullptr;
std::once_flag gLossSeen;

// Each connection's thread may see the loss at once: the first runs `last`, the others wait
// for it before the handler that ends the process.
int OnConnectionLoss(Display* display) {
    std::call_once(gLossSeen, [] {
        if (void (*last)() = gBeforeLoss.load()) last();
    });
    return gPreviousIOHandler != nullptr ? gPreviousIOHandler(display) : 0;
}

void InstallHandler() {
    if (gHandlerInstalled) return;
    gPreviousHandler = XSetErrorHandler(TrapErrors);
    gHandlerInstalled = true;
}

}  // namespace

void InitXlibThreads() { XInitThreads(); }

void BeforeXConnectionLoss(void (*last)()) {
    static const XIOErrorHandler previous = XSetIOErrorHandler(OnConnectionLoss);
    gPreviousIOHandler = previous;
    gBeforeLoss = last;
}

void IgnoreXErrors(Display* display) {
    InstallHandler();
    std::lock_guard<std::mutex> lock(gQuietMutex);
    if (std::find(gQuietDisplays.begin(), gQuietDisplays.end(), display) == gQuietDisplays.end())
        gQuietDisplays.push_back(display);
}

void HearXErrors(Display* display) {
    std::lock_guard<std::mutex> lock(gQuietMutex);
    gQuietDisplays.erase(std::remove(gQuietDisplays.begin(), gQuietDisplays.end(), display), gQuietDisplays.end());
}

QuietDisplay OpenQuietDisplay() {
    QuietDisplay display(XOpenDisplay(nullptr));
    if (display != nullptr) IgnoreXErrors(display.get());
    return display;
}

void CloseQuietDisplay(Display* display) {
    HearXErrors(display);
    XCloseDisplay(display);
}

XConnection::XConnection() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    gOwnDisplay = display_;
    InstallHandler();

    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ProcessPending(); });
    // Round trips (a grab's XSync, say) can leave events in Xlib's queue with nothing left
    // to read on the socket: look there each time the loop is about to sleep.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { ScheduleQueued(); });
}

XConnection::~XConnection() {
    notifier_.reset();
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        gOwnDisplay = nullptr;
    }
}

void XConnection::ScheduleQueued() {
    XFlush(display_);
    if (scheduled_ || XEventsQueued(display_, QueuedAlready) == 0) return;
    // Handled from the loop, not from inside the dispatcher's own notification.
    scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] {
        scheduled_ = false;
        ProcessPending();
    }, Qt::QueuedConnection);
}

void XConnection::ProcessPending() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress || event.type == KeyRelease) lastEventTime_ = event.xkey.time;
        if (handler_) handler_(event);
    }
}

unsigned long XConnection::root() const { return DefaultRootWindow(display_); }

unsigned long XConnection::ServerTime() {
    if (timeWindow_ == 0) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        timeWindow_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly,
                                    CopyFromParent, CWEventMask, &attributes);
        timeAtom_ = XInternAtom(display_, "VOSTREL_SERVER_TIME", False);
    }
    // Appending nothing changes nothing, and the server reports the change with its time.
    XChangeProperty(display_, timeWindow_, timeAtom_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    struct Wanted {
        Window window;
        Atom atom;
    } wanted{timeWindow_, timeAtom_};
    XEvent event;
    // The other events read meanwhile stay queued for ProcessPending.
    XIfEvent(display_, &event, [](Display*, XEvent* e, XPointer argument) -> Bool {
        const auto* w = reinterpret_cast<const Wanted*>(argument);
        return e->type == PropertyNotify && e->xproperty.window == w->window && e->xproperty.atom == w->atom;
    }, reinterpret_cast<XPointer>(&wanted));
    return event.xproperty.time;
}

void XConnection::MapIconicNextTime(unsigned long window) const {
    XErrorTrap trap(display_);  // a window that is gone already: nothing to hint
    XWMHints* current = XGetWMHints(display_, window);
    XWMHints hints{};
    if (current != nullptr) {
        hints = *current;
        XFree(current);
    }
    hints.flags |= StateHint;
    hints.initial_state = IconicState;
    XSetWMHints(display_, window, &hints);
    XSync(display_, False);
}

unsigned XConnection::KeycodeForVk(std::uint8_t vk) const {
    const std::uint32_t keysym = common::KeysymForVk(vk);
    if (keysym != 0) {
        if (const KeyCode code = XKeysymToKeycode(display_, keysym)) return code;
    }
    return common::UsPositionKeycode(vk);
}

unsigned long XConnection::UnshiftedKeysym(unsigned keycode) const {
    if (keycode > 255) return NoSymbol;
    return XkbKeycodeToKeysym(display_, static_cast<KeyCode>(keycode), 0, 0);
}

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(gTrap) {
    XSync(display_, False);  // earlier requests' errors are not ours
    gTrap = this;
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    gTrap = outer_;
}

int XErrorTrap::Sync() {
    XSync(display_, False);
    return error_;
}

}  // namespace vostrel::x11
