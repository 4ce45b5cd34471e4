// The focused window's application, for the keystroke it pastes on, and the PRIMARY
// selection that xterm and urxvt paste from.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "core/system.h"

namespace vostrel::common {

// The focused window, as one of the session's mechanisms tells it.
struct FocusedWindow {
    // Its application's names: WM_CLASS instance and class, the app_id, the desktop
    // file's name; whichever the mechanism tells.
    std::vector<Text> names;
    // Its process; 0 where it is not told.
    long pid = 0;
    // A window that the session names in no way (GNOME's Wayland windows): it may be a
    // terminal or not.
    bool kindUnknown = false;
};

class PasteTarget : public IPasteTarget {
public:
    // What the session's mechanisms tell and do for it.
    struct Sources {
        // The focused window's application: where the Wayland session tells it (sway,
        // KWin), else the X window that has the focus.
        std::function<FocusedWindow()> focusedWindow;
        // Waits for the focused window's first request to the new clipboard, at most the
        // limit; true when it came. Empty when there is no such window to wait for.
        std::function<bool(std::chrono::milliseconds limit)> awaitClipboardReader;
        // Makes PRIMARY hold the text, as of now; true once it is ours.
        std::function<bool(const Text& text)> claimPrimary;
    };

    // terminalEmulator: whether the window's desktop entry makes it a terminal emulator;
    // empty where no entries are read.
    explicit PasteTarget(Sources sources, std::function<bool(const FocusedWindow&)> terminalEmulator = {});

    FocusedApplication Focused() override;
    // Waits for the focused client's first request to the new clipboard to be answered,
    // at most 50 ms: a client that does not watch the clipboard makes none (xterm,
    // Konsole, Xfce Terminal), GNOME Terminal's comes within a few milliseconds.
    void AwaitClipboardReader() override;
    bool SetPrimarySelection(TextView text) override;

private:
    Sources sources_;
    std::function<bool(const FocusedWindow&)> terminalEmulator_;
};

}  // namespace vostrel::common
