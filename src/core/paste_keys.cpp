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

// The terminals that read the clipboard as soon as it changes: on X11, GNOME Terminal and
// MATE Terminal ask its new owner for the formats it offers (for their Paste menu item),
// and drop a paste that comes while that question is open. The other terminals read only
// on the paste itself (measured on X11: Konsole, Xfce Terminal, Tilix, Terminator,
// LXTerminal, sakura, QTerminal, kitty, Alacritty), and a wait before their keystroke
// would only delay it.
bool ReadsClipboardOnChange(const std::vector<Text>& names) {
    static constexpr std::u16string_view readers[] = {
        u"gnome-terminal-server", u"gnome-terminal", u"org.gnome.terminal", u"mate-terminal",
    };
    return std::any_of(names.begin(), names.end(), [](const Text& name) {
        return std::any_of(std::begin(readers), std::end(readers),
                           [&name](std::u16string_view reader) { return SameName(name, reader); });
    });
}

}  // namespace

PasteKeys PasteKeysFor(const FocusedApplication& application, bool hotKeyHasCtrl) {
    const auto keys = [&application](PasteKeystroke keystroke) {
        return PasteKeys{keystroke,
                         keystroke == PasteKeystroke::CtrlShiftV && ReadsClipboardOnChange(application.names)};
    };
    for (const Text& name : application.names)
        for (const KnownTerminal& terminal : KnownTerminals())
            if (SameName(name, terminal.name)) return keys(terminal.keystroke);
    if (application.terminalEmulator) return keys(PasteKeystroke::CtrlShiftV);
    if (application.kindUnknown && !hotKeyHasCtrl) return {PasteKeystroke::ShiftInsert, false};
    return {};
}

}  // namespace vostrel
