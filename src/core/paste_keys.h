// The keystroke that the focused application takes as paste. Every application pastes
// the clipboard on Ctrl+V, except terminals: there Ctrl+V reaches the program inside as a
// control character, and their own paste is Ctrl+Shift+V; xterm and urxvt paste the
// primary selection on Shift+Insert.
#pragma once

#include <vector>

#include "core/system.h"

namespace vostrel {

enum class PasteKeystroke {
    CtrlV,
    CtrlShiftV,
    ShiftInsert,  // the text goes to the primary selection as well
};

struct PasteKeys {
    PasteKeystroke keystroke = PasteKeystroke::CtrlV;
    // Wait for the application's look at the new clipboard before the keystroke: it reads
    // the clipboard as soon as it changes, and drops a paste that comes meanwhile. Only
    // for the terminals known to do so (GNOME Terminal, MATE Terminal): a wait for one
    // that does not read lasts its whole limit.
    bool awaitClipboardReader = false;
};

// The keystroke for the focused application: by its names where the table below knows
// them (compared without regard to ASCII case), else Ctrl+Shift+V where its desktop entry
// makes it a terminal emulator, else Shift+Insert with the text in the primary selection
// too where the window's kind is unknown, else Ctrl+V. Shift+Insert is a keystroke that
// both kinds paste on: terminals (VTE's, xterm) take the primary selection, text fields
// (GTK's, Qt's, GNOME Shell's own entries) the clipboard; with the text in both, either
// pastes it. But where the hotkey that asked for the paste has Ctrl, the user may hold it
// still (the desktop runs the hotkey on its press, and no key the program sends takes
// the user's Ctrl back there): Shift+Insert would arrive as Ctrl+Shift+Insert, which text
// fields do not paste on; such a window of unknown kind gets Ctrl+V, as a field takes it.
PasteKeys PasteKeysFor(const FocusedApplication& application, bool hotKeyHasCtrl = false);

}  // namespace vostrel
