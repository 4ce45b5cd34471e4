/*
 * Finds out which application has the focus, waits for it to ask for the clipboard and puts text
 * on the primary selection; a focus function given by the session takes the place of the X query.
 */
#include "linux/paste_target.h"

#include "linux/x_connection.h"
#include "linux/x_focus.h"
#include "linux/x_selection.h"

#include <chrono>

namespace vostrel::x11 {

XPasteTarget::XPasteTarget(XConnection& connection, Focus sessionFocus, ClipboardSelection* clipboard)
    : connection_(connection), sessionFocus_(std::move(sessionFocus)), clipboard_(clipboard) {}

XPasteTarget::~XPasteTarget() = default;

std::vector<Text> XPasteTarget::FocusedApplication() {
    if (sessionFocus_) return sessionFocus_();
    return XApplicationNames(connection_.display(), FocusedXWindow(connection_.display()));
}

void XPasteTarget::AwaitClipboardReader() {
    // A session that tells the focus by its own function gives no X window to wait for.
    if (clipboard_ == nullptr || sessionFocus_) return;
    clipboard_->AwaitRequestFrom(FocusedXWindow(connection_.display()), std::chrono::milliseconds(50));
}

bool XPasteTarget::SetPrimarySelection(TextView text) {
    // Made at the first use and then kept, even when ok() is false.
    if (primary_ == nullptr) primary_ = std::make_unique<ClipboardSelection>("PRIMARY");
    if (!primary_->ok()) return false;
    // As the clipboard does: a reader sees the text up to its first zero.
    const Text shown(text.substr(0, text.find(u'\0')));
    return primary_->Own(&shown, connection_.LastEventTime());
}

}  // namespace vostrel::x11
