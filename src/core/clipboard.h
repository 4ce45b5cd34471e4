// The clipboard object: counted openings over the system clipboard, and text as its one
// Unicode-text item.
#pragma once

#include "core/system.h"

namespace vostrel {

class TClipboard {
public:
    explicit TClipboard(IClipboard& system) : system_(system) {}

    // Opening while already open only raises the count. Throws
    // "Cannot open clipboard: <system text>" when the system refuses.
    void Open();
    // Only the close that brings the count back to zero closes the clipboard.
    void Close();
    // Open, empty, close.
    void Clear();
    // Replaces the clipboard's contents with the text and its terminating zero.
    void SetTextBuf(TextView text);

private:
    IClipboard& system_;
    int openCount_ = 0;
    bool emptied_ = false;
};

}  // namespace vostrel
