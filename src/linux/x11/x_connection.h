// The program's own connection to the X server: key grabs and synthesized key events go
// through it, and its events are read from Qt's event loop on the user-interface thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>

#include "linux/common/owners.h"

// Xlib's types, declared here so that its macros (None, Bool, Status) stay out of the
// headers that the program's logic and Qt share.
struct _XDisplay;
union _XEvent;

namespace vostrel::x11 {

class XConnection : public QObject {
public:
    // Opens the display that $DISPLAY names; ok() tells whether that worked.
    XConnection();
    ~XConnection() override;
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }
    unsigned long root() const;

    // Receives every event read from the connection.
    void SetEventHandler(std::function<void(_XEvent&)> handler) { handler_ = std::move(handler); }

    // Reads and handles every event that is waiting, until none is left. Re-entrant: a
    // handler may call it again.
    void ProcessPending();

    // Asks the window manager to map a withdrawn top-level window iconic when it is next
    // mapped (WM_HINTS initial state), and waits until the server has the hint.
    void MapIconicNextTime(unsigned long window) const;

    // The server time of the last key event read (0 before the first).
    unsigned long LastEventTime() const { return lastEventTime_; }

    // The server's time now, from a zero-length change of a property of the connection's
    // own (one round trip): later than anything the user did before, as a selection's
    // claim must be when it follows no event of the program's own (a paste asked for on
    // the command line), or an event older than the selection it replaces.
    unsigned long ServerTime();

    // The key code for a Windows key code in the current layout; for a letter or digit
    // the layout lacks, the key in its US position. 0 when there is none.
    unsigned KeycodeForVk(std::uint8_t vk) const;

    // The keysym on the first level of a key code in the keyboard's first group.
    unsigned long UnshiftedKeysym(unsigned keycode) const;

private:
    void ScheduleQueued();

    _XDisplay* display_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(_XEvent&)> handler_;
    bool scheduled_ = false;
    unsigned long lastEventTime_ = 0;
    unsigned long timeWindow_ = 0;  // an input-only window that is never mapped, for ServerTime
    unsigned long timeAtom_ = 0;
};

// Makes Xlib safe for use from more than one thread; the first Xlib call of the process.
void InitXlibThreads();

// Errors on that connection (another of this program's own) are dropped, as those of
// XConnection's are outside a trap, instead of ending the process; each connection so
// named, until HearXErrors takes it back (before it is closed: a later connection may
// get its address).
void IgnoreXErrors(_XDisplay* display);
void HearXErrors(_XDisplay* display);

// A further connection of the program's own to $DISPLAY (nullptr when it cannot be
// opened), its errors dropped while it lives; taken back from IgnoreXErrors and closed
// when its owner goes.
void CloseQuietDisplay(_XDisplay* display);
using QuietDisplay = common::Owned<_XDisplay, CloseQuietDisplay>;
QuietDisplay OpenQuietDisplay();

// Runs `last` once before the process ends on a lost X connection (the server gone:
// Xwayland ending with the session). Xlib's handler of such a loss, whoever installed it
// (Qt, or GTK for Qt's GTK theme), ends the process at once, with exit() or _exit(): `last`
// runs just before it, on the first thread that saw the loss (the others wait for it), and
// must touch no X.
void BeforeXConnectionLoss(void (*last)());

// Catches the X errors of one connection while it lives; Sync() waits for the server to
// have answered everything sent so far and reports the first error code (0 for none).
class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    int Sync();
    // Keeps the first error code reported while the trap is the innermost one.
    void Record(int errorCode) {
        if (error_ == 0) error_ = errorCode;
    }

private:
    _XDisplay* display_;
    XErrorTrap* outer_;
    int error_ = 0;
};

}  // namespace vostrel::x11
