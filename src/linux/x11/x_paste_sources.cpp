#include "linux/x11/x_paste_sources.h"

#include <memory>

#include "linux/x11/x_connection.h"
#include "linux/x11/x_focus.h"
#include "linux/x11/x_selection.h"

namespace vostrel::x11 {

common::PasteTarget::Sources XPasteSources(XConnection& connection, XFocus& xFocus,
                                           std::function<common::FocusedWindow()> focusedWindow,
                                           ClipboardSelection* clipboard) {
    common::PasteTarget::Sources sources;
    sources.focusedWindow = std::move(focusedWindow);
    if (clipboard != nullptr)
        sources.awaitClipboardReader = [&xFocus, clipboard](std::chrono::milliseconds limit) {
            return clipboard->AwaitRequestFrom(xFocus.Focused(), limit);
        };
    sources.claimPrimary = [&connection, primary = std::shared_ptr<ClipboardSelection>()](const Text& text) mutable {
        if (primary == nullptr) primary = std::make_shared<ClipboardSelection>("PRIMARY");
        if (!primary->ok()) return false;
        // Claimed as of now: the user may have selected text after the program's last key
        // event (or there was none, for a paste asked on the command line), and a claim
        // older than that selection is refused. The claim is made on another connection
        // than the keystroke's: the terminal's request must not reach the server before it.
        return primary->Own(&text, connection.ServerTime()) && primary->Owned();
    };
    return sources;
}

}  // namespace vostrel::x11
