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

// The keystroke for an application known by any of these names (compared without regard
// to ASCII case); Ctrl+V for every application that is not a known terminal.
PasteKeystroke PasteKeystrokeFor(const std::vector<Text>& applicationNames);

}  // namespace vostrel
