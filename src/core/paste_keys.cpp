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

PasteKeys PasteKeysFor(const FocusedApplication& application) {
    const auto keys = [&application](PasteKeystroke keystroke) {
        return PasteKeys{keystroke,
                         keystroke == PasteKeystroke::CtrlShiftV && ReadsClipboardOnChange(application.names)};
    };
    for (const Text& name : application.names)
        for (const KnownTerminal& terminal : KnownTerminals())
            if (SameName(name, terminal.name)) return keys(terminal.keystroke);
    if (application.terminalEmulator) return keys(PasteKeystroke::CtrlShiftV);
    return {};
}

}  // namespace vostrel
