// The keystroke that the focused application takes as paste. Every application pastes
// the clipboard on Ctrl+V, except terminals: there Ctrl+V reaches the program inside as a
// control character, and their own paste is Ctrl+Shift+V; xterm and urxvt paste the
// primary selection on Shift+Insert.
#pragma once

#include <string_view>
#include <vector>

#include "core/system.h"

namespace vostrel {

enum class PasteKeystroke {
    CtrlV,
    CtrlShiftV,
    ShiftInsert,  // the text goes to the primary selection as well
};

struct KnownTerminal {
    std::u16string_view name;  // a WM_CLASS instance or class, or an app_id, in lower case
    PasteKeystroke keystroke;
};

// Every terminal the program knows, by the names their windows carry.
const std::vector<KnownTerminal>& KnownTerminals();

// The keystroke for an application known by any of these names (compared without regard
// to ASCII case); Ctrl+V for every application that is not a known terminal.
PasteKeystroke PasteKeystrokeFor(const std::vector<Text>& applicationNames);

}  // namespace vostrel
