#include "linux/common/paste_target.h"

// Qt's headers before Xlib's, whose macros they would trip over.
#include <QStringList>

#include "linux/common/log.h"

#include "linux/x11/x_connection.h"
#include "linux/x11/x_focus.h"
#include "linux/x11/x_selection.h"

#include <chrono>

namespace vostrel::x11 {

XPasteTarget::XPasteTarget(XConnection& connection, Focus sessionFocus, ClipboardSelection* clipboard)
    : connection_(connection), sessionFocus_(std::move(sessionFocus)), clipboard_(clipboard) {}

XPasteTarget::~XPasteTarget() = default;

std::vector<Text> XPasteTarget::FocusedApplication() {
    const std::vector<Text> names = sessionFocus_ ? sessionFocus_()
                                                  : XApplicationNames(connection_.display(),
                                                                      FocusedXWindow(connection_.display()));
    QStringList words;
    for (const Text& name : names) words << QString::fromStdU16String(name);
    qCDebug(lcPaste, "the focused window's application: %s",
            words.isEmpty() ? "not named by the desktop" : qUtf8Printable(words.join(QStringLiteral(", "))));
    return names;
}

void XPasteTarget::AwaitClipboardReader() {
    if (clipboard_ == nullptr || sessionFocus_) return;
    const bool seen =
        clipboard_->AwaitRequestFrom(FocusedXWindow(connection_.display()), std::chrono::milliseconds(50));
    qCDebug(lcPaste, seen ? "the focused window has read the new clipboard" : "the focused window did not look at the clipboard");
}

bool XPasteTarget::SetPrimarySelection(TextView text) {
    if (primary_ == nullptr) primary_ = std::make_unique<ClipboardSelection>("PRIMARY");
    if (!primary_->ok()) return false;
    // As the clipboard does: a reader sees the text up to its first zero.
    const Text shown(text.substr(0, text.find(u'\0')));
    // Claimed as of now: the user may have selected text after the program's last key
    // event (or there was none, for a paste asked on the command line), and a claim older
    // than that selection is refused. The claim is made on another connection than the
    // keystroke's: the terminal's request must not reach the server before it.
    return primary_->Own(&shown, connection_.ServerTime()) && primary_->Owned();
}

}  // namespace vostrel::x11
