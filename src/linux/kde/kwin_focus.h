// The application whose window KWin has activated. KDE tells no other program which
// Wayland window has the focus; a script of the program's own, which KWin runs, tells
// the program over the session bus at each activation: the window's resource name and
// class (WM_CLASS instance and class for an Xwayland window; the executable's name and
// the app_id for a Wayland one), its desktop file's name and its process. Only calls that
// come from KWin's own connection are taken.
#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "core/system.h"
#include "linux/common/paste_target.h"

namespace vostrel::kde {

class KWinFocusReceiver;

class KWinFocus {
public:
    // Loads and starts the script; nullptr (with the reason in the log) when KWin does not
    // take it or the program cannot be reached on the bus.
    static std::shared_ptr<KWinFocus> Start();
    // Unloads the script.
    ~KWinFocus();
    KWinFocus(const KWinFocus&) = delete;
    KWinFocus& operator=(const KWinFocus&) = delete;

    // The window that KWin activated last; none before its first report, or when no
    // window is active.
    common::FocusedWindow Focused() const;

private:
    KWinFocus();

    std::unique_ptr<KWinFocusReceiver> receiver_;
    bool registered_ = false;  // the receiver's path on the program's connection
    QString scriptFile_;
    bool loaded_ = false;
};

}  // namespace vostrel::kde
