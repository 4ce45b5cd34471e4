/*
 * Nests openings of the system clipboard by a count, so that clearing or setting text works both
 * alone and inside a caller's own opening, and only the outermost opening and close reach the
 * system.
 */
#include "core/clipboard.h"

#include "core/text.h"

namespace vostrel {

namespace {

// Closes one opening on every path out of a scope.
class OpenedClipboard {
public:
    explicit OpenedClipboard(TClipboard& clipboard) : clipboard_(clipboard) { clipboard_.Open(); }
    ~OpenedClipboard() { clipboard_.Close(); }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;

private:
    TClipboard& clipboard_;
};

[[noreturn]] void ThrowCannotOpen(IClipboard& system) {
    throw Error(u"Cannot open clipboard: " + TrimSystemMessage(system.LastErrorMessage()));
}

}  // namespace

void TClipboard::Open() {
    if (openCount_ == 0) {
        if (!system_.OpenClipboard()) ThrowCannotOpen(system_);
        emptied_ = false;
    }
    // Reached only once the system has agreed: a refused opening throws with the count unchanged,
    // and the scope guard, whose constructor threw, runs no Close.
    ++openCount_;
}

void TClipboard::Close() {
    if (openCount_ == 0) return;
    if (--openCount_ == 0) system_.CloseClipboard();
}

void TClipboard::Clear() {
    OpenedClipboard opened(*this);
    system_.EmptyClipboard();
}

void TClipboard::SetTextBuf(TextView text) {
    OpenedClipboard opened(*this);
    // The first data handed over after an opening empties the clipboard first.
    const bool emptyFirst = !emptied_;
    const ClipboardTextResult result = system_.SetUnicodeText(text, emptyFirst);
    if (result == ClipboardTextResult::NoMemory) throw Error(u"Out of memory");
    // Running out of memory leaves the flag unset, so a retry within the same opening still asks
    // for emptying.
    if (emptyFirst) emptied_ = true;
    if (result == ClipboardTextResult::Refused) throw Error(u"Out of system resources");
    if (result == ClipboardTextResult::Busy) ThrowCannotOpen(system_);
}

}  // namespace vostrel
