#include "core/paste_keys.h"

#include <algorithm>
#include <string_view>

namespace vostrel {

namespace {

char16_t AsciiLower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool SameName(TextView name, std::u16string_view lowerCase) {
    return name.size() == lowerCase.size() &&
           std::equal(name.begin(), name.end(), lowerCase.begin(),
                      [](char16_t a, char16_t b) { return AsciiLower(a) == b; });
}

struct KnownTerminal {
    std::u16string_view name;  // a WM_CLASS instance or class, or an app_id, in lower case
    PasteKeystroke keystroke;
};

// The terminals whose paste is not the one a terminal's desktop entry makes it
// (Ctrl+Shift+V), and the names of terminals whose windows no entry names. Every other
// terminal is known by its entry: Alacritty, kitty, foot, Konsole, GNOME Terminal and
// Console, Xfce Terminal, Terminator, QTerminal, LXTerminal, MATE Terminal, sakura, st...
const std::vector<KnownTerminal>& KnownTerminals() {
    using enum PasteKeystroke;
    // X11 windows by WM_CLASS (instance and class), Wayland windows by app_id.
    static const std::vector<KnownTerminal> terminals = {
        // Console's and Ptyxis's X11 windows (their entries are org.gnome.Console and
        // org.gnome.Ptyxis, their programs kgx and ptyxis), where the process is not told
        {u"kgx", CtrlShiftV},
        {u"ptyxis", CtrlShiftV},
        // Xfce Terminal's app_id since 1.1 (its entry is xfce4-terminal)
        {u"org.xfce.terminal", CtrlShiftV},
        // Tilix's X11 window (its entry is com.gexperts.Tilix), WezTerm
        {u"tilix", CtrlShiftV},
        {u"org.wezfurlong.wezterm", CtrlShiftV},
        // xterm and urxvt: Shift+Insert pastes the primary selection
        {u"xterm", ShiftInsert},
        {u"uxterm", ShiftInsert},
        {u"urxvt", ShiftInsert},
        {u"rxvt-unicode", ShiftInsert},
    };
    return terminals;
}

}  // namespace

PasteKeys PasteKeysFor(const FocusedApplication& application) {
    for (const Text& name : application.names)
        for (const KnownTerminal& terminal : KnownTerminals())
            if (SameName(name, terminal.name))
                return {terminal.keystroke, terminal.keystroke == PasteKeystroke::CtrlShiftV};
    if (application.terminalEmulator) return {PasteKeystroke::CtrlShiftV, true};
    if (application.kindUnknown) return {PasteKeystroke::ShiftInsert, false};
    return {};
}

}  // namespace vostrel
