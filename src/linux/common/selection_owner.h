// Whatever holds the clipboard's text for other programs to read: the X CLIPBOARD
// selection, or a Wayland compositor's selection.
#pragma once

#include "core/system.h"

namespace vostrel::common {

class SelectionOwner {
public:
    virtual ~SelectionOwner() = default;
    // Becomes the owner of the clipboard holding the text (no text: an empty clipboard),
    // as of the server time given (the event that caused it; 0 for the current time).
    // Once it returns, a paste keystroke sent after it finds the new content.
    virtual bool Own(const Text* text, unsigned long time) = 0;
};

}  // namespace vostrel::common
