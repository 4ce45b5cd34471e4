// The clipboard: a selection served by this program while it runs (the X CLIPBOARD
// selection, ClipboardSelection, or a Wayland compositor's, DataControlSelection).
//
// There is no clipboard lock on X: nothing stops an opening, so OpenClipboard succeeds
// unless this program holds the clipboard open already. A text reaches the selection as
// it is given: the program becomes the owner with it, and a selection that does not take
// it in time (a Wayland compositor that does not answer) makes it a clipboard that could
// not be had (LastErrorMessage says which of the two). An emptied clipboard is published
// when it is closed, from the event loop, so that the paste action's text, given straight
// after, replaces it unseen.
#pragma once

#include <QObject>
#include <functional>

#include "core/system.h"
#include "linux/common/selection_owner.h"

namespace vostrel::common {

class SelectionClipboard : public IClipboard {
public:
    // eventTime: the server time of the event being handled, for the selection's owner.
    SelectionClipboard(SelectionOwner& selection, std::function<unsigned long()> eventTime);
    SelectionClipboard(const SelectionClipboard&) = delete;
    SelectionClipboard& operator=(const SelectionClipboard&) = delete;

    bool OpenClipboard() override;
    bool EmptyClipboard() override;
    bool CloseClipboard() override;
    Text LastErrorMessage() override;
    // The text ends at its first zero, as a reader of the Unicode-text item sees it.
    ClipboardTextResult SetUnicodeText(TextView text, bool emptyFirst) override;

private:
    enum class Change { None, Emptied };

    SelectionOwner& selection_;
    std::function<unsigned long()> eventTime_;
    bool open_ = false;
    Change change_ = Change::None;
    Text text_;
    Text lastError_;
    bool clearPending_ = false;  // an emptied clipboard waits for the event loop
    QObject context_;            // the queued publication dies with us
};

}  // namespace vostrel::common
