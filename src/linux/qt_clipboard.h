// The clipboard: the X CLIPBOARD selection, served by this program (through Qt's
// clipboard) from its event loop while it runs, and heap blocks standing for the
// movable global memory blocks that carry its data.
//
// There is no clipboard lock on X: nothing stops an opening, so OpenClipboard succeeds
// unless this program holds the clipboard open already, and LastErrorMessage is only
// ever read after that. What an opening changes reaches the selection when it is
// closed, in one step: the text given, or an empty selection when it was only emptied.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <set>

#include "system.h"

namespace vostrel::x11 {

class QtClipboard : public IClipboard {
public:
    QtClipboard() = default;
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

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

    std::set<Block*> blocks_;
    Block* held_ = nullptr;  // the block the clipboard has taken over
    bool open_ = false;
    Change change_ = Change::None;
    QString text_;
};

}  // namespace vostrel::x11
