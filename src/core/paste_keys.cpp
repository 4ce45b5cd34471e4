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

// Every terminal the program knows, by the names their windows carry.
const std::vector<KnownTerminal>& KnownTerminals() {
    using enum PasteKeystroke;
    // X11 windows by WM_CLASS (instance and class), Wayland windows by app_id.
    static const std::vector<KnownTerminal> terminals = {
        // GNOME Terminal, Console, Ptyxis
        {u"gnome-terminal-server", CtrlShiftV},
        {u"gnome-terminal", CtrlShiftV},
        {u"org.gnome.terminal", CtrlShiftV},
        {u"kgx", CtrlShiftV},
        {u"org.gnome.console", CtrlShiftV},
        {u"ptyxis", CtrlShiftV},
        {u"org.gnome.ptyxis", CtrlShiftV},
        // Konsole
        {u"konsole", CtrlShiftV},
        {u"org.kde.konsole", CtrlShiftV},
        // Xfce Terminal
        {u"xfce4-terminal", CtrlShiftV},
        {u"org.xfce.terminal", CtrlShiftV},
        // Tilix, Terminator
        {u"tilix", CtrlShiftV},
        {u"com.gexperts.tilix", CtrlShiftV},
        {u"terminator", CtrlShiftV},
        // Alacritty, kitty, foot, WezTerm
        {u"alacritty", CtrlShiftV},
        {u"kitty", CtrlShiftV},
        {u"foot", CtrlShiftV},
        {u"footclient", CtrlShiftV},
        {u"org.wezfurlong.wezterm", CtrlShiftV},
        // QTerminal, LXTerminal, MATE Terminal
        {u"qterminal", CtrlShiftV},
        {u"lxterminal", CtrlShiftV},
        {u"mate-terminal", CtrlShiftV},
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
    return {};
}

}  // namespace vostrel
