// The clipboard object: counted openings over the system clipboard, and text as one
// CF_UNICODETEXT item in a movable, shareable memory block.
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
    // The first data handed over after an opening empties the clipboard first.
    void Adding();

    IClipboard& system_;
    int openCount_ = 0;
    bool emptied_ = false;
};

}  // namespace vostrel
