#include "linux/common/selection_clipboard.h"

#include <QMetaObject>

namespace vostrel::common {

SelectionClipboard::SelectionClipboard(SelectionOwner& selection, std::function<unsigned long()> eventTime)
    : selection_(selection), eventTime_(std::move(eventTime)) {}

bool SelectionClipboard::OpenClipboard() {
    if (open_) {
        lastError_ = u"The clipboard is already open.";
        return false;
    }
    open_ = true;
    change_ = Change::None;
    return true;
}

bool SelectionClipboard::EmptyClipboard() {
    if (!open_) return false;
    text_.clear();
    change_ = Change::Emptied;
    return true;
}

ClipboardTextResult SelectionClipboard::SetUnicodeText(TextView text, bool emptyFirst) {
    if (!open_) return ClipboardTextResult::Refused;
    if (emptyFirst) EmptyClipboard();
    text_.assign(text.substr(0, text.find(u'\0')));
    // Handed over at once, replacing an emptying that waits for the event loop; even an
    // empty text is an item (a paste of it pastes nothing). A text that the selection did
    // not take in time is not on the clipboard: a paste keystroke would paste what was
    // there before.
    change_ = Change::None;
    clearPending_ = false;
    if (!selection_.Own(&text_, eventTime_ ? eventTime_() : 0)) {
        lastError_ = u"The display server did not take the new contents in time.";
        return ClipboardTextResult::Busy;
    }
    return ClipboardTextResult::Taken;
}

bool SelectionClipboard::CloseClipboard() {
    if (!open_) return false;
    open_ = false;
    if (change_ == Change::Emptied && !clearPending_) {
        clearPending_ = true;
        const unsigned long time = eventTime_ ? eventTime_() : 0;
        QMetaObject::invokeMethod(&context_, [this, time] {
            if (!clearPending_) return;
            clearPending_ = false;
            selection_.Own(nullptr, time);
        }, Qt::QueuedConnection);
    }
    change_ = Change::None;
    return true;
}

Text SelectionClipboard::LastErrorMessage() { return lastError_; }

}  // namespace vostrel::common
