// The clipboard: the X CLIPBOARD selection, served by this program while it runs
// (ClipboardSelection), and heap blocks standing for the movable global memory blocks
// that carry its data.
//
// There is no clipboard lock on X: nothing stops an opening, so OpenClipboard succeeds
// unless this program holds the clipboard open already (LastErrorMessage is only ever
// read after that). What an opening changes reaches the selection when it is closed, in
// one step: the program becomes the owner with the text given, or with no data when it
// only emptied it. An emptied clipboard is published from the event loop, so that the
// paste action's text, given straight after, replaces it unseen.
#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>

#include "core/system.h"
#include "linux/x_selection.h"

namespace vostrel::x11 {

class XClipboard : public IClipboard {
public:
    // eventTime: the server time of the event being handled, for the selection's owner.
    XClipboard(ClipboardSelection& selection, std::function<unsigned long()> eventTime);
    ~XClipboard() override;
    XClipboard(const XClipboard&) = delete;
    XClipboard& operator=(const XClipboard&) = delete;

    bool OpenClipboard() override;
    bool EmptyClipboard() override;
    bool CloseClipboard() override;
    // Takes CF_UNICODETEXT only; the text ends at the first zero within the block.
    bool SetClipboardData(std::uint32_t format, MemoryBlock block) override;
    Text LastErrorMessage() override;

    MemoryBlock GlobalAlloc(std::uint32_t flags, std::size_t bytes) override;
    void* GlobalLock(MemoryBlock block) override;
    bool GlobalUnlock(MemoryBlock block) override;
    MemoryBlock GlobalFree(MemoryBlock block) override;

private:
    struct Block {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
        int locks = 0;
    };
    enum class Change { None, Emptied, Text };

    Block* Find(MemoryBlock block) const;
    void ReleaseHeldBlock();

    ClipboardSelection& selection_;
    std::function<unsigned long()> eventTime_;
    std::set<Block*> blocks_;
    Block* held_ = nullptr;  // the block the clipboard has taken over
    bool open_ = false;
    Change change_ = Change::None;
    Text text_;
    bool clearPending_ = false;  // an emptied clipboard waits for the event loop
    QObject context_;            // the queued publication dies with us
};

}  // namespace vostrel::x11
