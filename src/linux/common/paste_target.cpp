/*
 * Answers the paste action's questions about the focused window by calling the functions given in
 * Sources. Any of these functions may be empty, and each method then has a plain answer: a window
 * without names, no waiting, or false. What was found goes to the paste log category.
 */
#include "linux/common/paste_target.h"

#include <QStringList>

#include "linux/common/log.h"

namespace vostrel::common {

PasteTarget::PasteTarget(Sources sources, std::function<bool(const FocusedWindow&)> terminalEmulator)
    : sources_(std::move(sources)), terminalEmulator_(std::move(terminalEmulator)) {}

// Asks anew at every call and keeps nothing, since the focus may move between two pastes.
FocusedApplication PasteTarget::Focused() {
    const FocusedWindow window = sources_.focusedWindow ? sources_.focusedWindow() : FocusedWindow{};
    FocusedApplication application{window.names, terminalEmulator_ && terminalEmulator_(window)};
    application.kindUnknown = window.kindUnknown;
    QStringList words;
    for (const Text& name : application.names) words << QString::fromStdU16String(name);
    // Names take precedence in the line: the unknown kind is mentioned only when there are none.
    qCDebug(lcPaste, "the focused window's application: %s%s",
            !words.isEmpty()          ? qUtf8Printable(words.join(QStringLiteral(", ")))
            : application.kindUnknown ? "a Wayland window that the desktop does not name, of unknown kind"
                                      : "not named by the desktop",
            application.terminalEmulator ? " (a terminal emulator, by its desktop entry)" : "");
    return application;
}

// Blocks the caller for up to the limit. Running out of time is no error: the result is only
// logged, and the paste goes on.
void PasteTarget::AwaitClipboardReader() {
    if (!sources_.awaitClipboardReader) return;
    const bool seen = sources_.awaitClipboardReader(std::chrono::milliseconds(50));
    qCDebug(lcPaste, seen ? "the focused window has read the new clipboard" : "the focused window did not look at the clipboard");
}

// Without a zero, find gives npos and substr keeps the whole text; "ab", a zero and "cd" give
// "ab".
bool PasteTarget::SetPrimarySelection(TextView text) {
    if (!sources_.claimPrimary) return false;
    // As the clipboard does: a reader sees the text up to its first zero.
    return sources_.claimPrimary(Text(text.substr(0, text.find(u'\0'))));
}

}  // namespace vostrel::common
