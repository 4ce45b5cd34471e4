/*
 * Offers the Windows clipboard calls on top of an X selection. Between OpenClipboard and
 * CloseClipboard, changes are only recorded; closing passes the last one to the selection. Memory
 * blocks stay in blocks_ until freed, and the one given to SetClipboardData is also held_, which
 * the caller can no longer free.
 */
#include "linux/x_clipboard.h"

#include <QMetaObject>
#include <new>

namespace vostrel::x11 {

XClipboard::XClipboard(ClipboardSelection& selection, std::function<unsigned long()> eventTime)
    : selection_(selection), eventTime_(std::move(eventTime)) {}

XClipboard::~XClipboard() {
    for (Block* block : blocks_) delete block;
}

// The handle is only compared, not followed, so an unknown or freed one gives null.
XClipboard::Block* XClipboard::Find(MemoryBlock block) const {
    const auto found = blocks_.find(static_cast<Block*>(block));
    return found == blocks_.end() ? nullptr : *found;
}

void XClipboard::ReleaseHeldBlock() {
    if (held_ == nullptr) return;
    blocks_.erase(held_);
    delete held_;
    held_ = nullptr;
}

bool XClipboard::OpenClipboard() {
    if (open_) return false;
    open_ = true;
    change_ = Change::None;
    return true;
}

bool XClipboard::EmptyClipboard() {
    if (!open_) return false;
    ReleaseHeldBlock();
    text_.clear();
    change_ = Change::Emptied;
    return true;
}

bool XClipboard::SetClipboardData(std::uint32_t format, MemoryBlock block) {
    Block* data = Find(block);
    // Setting the held block again would free it in ReleaseHeldBlock and then keep the dangling
    // pointer.
    if (!open_ || format != kCfUnicodeText || data == nullptr || data == held_) return false;
    const auto* units = reinterpret_cast<const char16_t*>(data->data.get());
    const std::size_t capacity = data->size / sizeof(char16_t);
    // Ends at the first NUL or the block's end: 10 bytes without a NUL give 5 units.
    std::size_t length = 0;
    while (length < capacity && units[length] != u'\0') ++length;
    text_.assign(units, length);
    ReleaseHeldBlock();
    held_ = data;
    change_ = Change::Text;
    return true;
}

bool XClipboard::CloseClipboard() {
    if (!open_) return false;
    open_ = false;
    if (change_ == Change::Text) {
        clearPending_ = false;
        // Even an empty text is an item: a paste of it pastes nothing.
        selection_.Own(&text_, eventTime_ ? eventTime_() : 0);
    } else if (change_ == Change::Emptied && !clearPending_) {
        // Emptying waits for the event loop, so a text set before then cancels it and the
        // selection is not offered empty in between. The time is still that of this close.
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

Text XClipboard::LastErrorMessage() { return u"The clipboard is already open."; }

MemoryBlock XClipboard::GlobalAlloc(std::uint32_t, std::size_t bytes) {
    auto block = std::make_unique<Block>();
    // Zero bytes still get an address to lock, but size stays 0.
    block->data.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]());
    if (!block->data) return nullptr;
    block->size = bytes;
    blocks_.insert(block.get());
    return block.release();
}

void* XClipboard::GlobalLock(MemoryBlock block) {
    Block* data = Find(block);
    if (data == nullptr) return nullptr;
    ++data->locks;
    return data->data.get();
}

bool XClipboard::GlobalUnlock(MemoryBlock block) {
    Block* data = Find(block);
    if (data == nullptr || data->locks == 0) return false;
    // True while locks remain: after two locks, the first unlock gives true, the second false.
    return --data->locks > 0;
}

MemoryBlock XClipboard::GlobalFree(MemoryBlock block) {
    Block* data = Find(block);
    // As on Windows, returning the block means it was not freed.
    if (data == nullptr || data == held_) return block;
    blocks_.erase(data);
    delete data;
    return nullptr;
}

}  // namespace vostrel::x11
