/*
 * Gathers the changes of one clipboard opening and hands them to Qt when it is closed. A caller
 * allocates a block, fills it through GlobalLock and passes it to SetClipboardData, which copies
 * the text into text_ and takes the block over as held_. Blocks stay registered in blocks_ until
 * they are deleted, and handles are looked up there before use.
 */
#include "qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vostrel::x11 {

QtClipboard::~QtClipboard() {
    for (Block* block : blocks_) delete block;
}

QtClipboard::Block* QtClipboard::Find(MemoryBlock block) const {
    // The cast pointer is only compared, so null or an unknown handle is never dereferenced.
    const auto found = blocks_.find(static_cast<Block*>(block));
    return found == blocks_.end() ? nullptr : *found;
}

void QtClipboard::ReleaseHeldBlock() {
    if (held_ == nullptr) return;
    blocks_.erase(held_);
    delete held_;
    held_ = nullptr;
}

bool QtClipboard::OpenClipboard() {
    if (open_) return false;
    open_ = true;
    change_ = Change::None;
    return true;
}

bool QtClipboard::EmptyClipboard() {
    if (!open_) return false;
    ReleaseHeldBlock();
    text_.clear();
    change_ = Change::Emptied;
    return true;
}

bool QtClipboard::SetClipboardData(std::uint32_t format, MemoryBlock block) {
    Block* data = Find(block);
    // The block already held is refused, since ReleaseHeldBlock below would delete it just before
    // it became held_ again. After a refusal the caller still owns its block.
    if (!open_ || format != kCfUnicodeText || data == nullptr || data == held_) return false;
    const auto* units = reinterpret_cast<const char16_t*>(data->data.get());
    const std::size_t capacity = data->size / sizeof(char16_t);
    std::size_t length = 0;
    while (length < capacity && units[length] != u'\0') ++length;
    text_ = QString::fromUtf16(units, static_cast<qsizetype>(length));
    ReleaseHeldBlock();
    held_ = data;
    change_ = Change::Text;
    return true;
}

bool QtClipboard::CloseClipboard() {
    if (!open_) return false;
    open_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (change_ == Change::Text) {
        // Even an empty text is an item: a paste of it pastes nothing.
        clipboard->setText(text_.isNull() ? QStringLiteral("") : text_, QClipboard::Clipboard);
    } else if (change_ == Change::Emptied) {
        clipboard->clear(QClipboard::Clipboard);
    }
    change_ = Change::None;
    return true;
}

Text QtClipboard::LastErrorMessage() { return u"The clipboard is already open."; }

MemoryBlock QtClipboard::GlobalAlloc(std::uint32_t, std::size_t bytes) {
    auto block = std::make_unique<Block>();
    // A request for zero bytes still allocates one, so data is non-null while size stays 0.
    block->data.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]());
    if (!block->data) return nullptr;
    block->size = bytes;
    blocks_.insert(block.get());
    return block.release();
}

void* QtClipboard::GlobalLock(MemoryBlock block) {
    Block* data = Find(block);
    if (data == nullptr) return nullptr;
    ++data->locks;
    return data->data.get();
}

bool QtClipboard::GlobalUnlock(MemoryBlock block) {
    Block* data = Find(block);
    if (data == nullptr || data->locks == 0) return false;
    // True means still locked: after two locks the first unlock returns true, the second false.
    return --data->locks > 0;
}

MemoryBlock QtClipboard::GlobalFree(MemoryBlock block) {
    Block* data = Find(block);
    if (data == nullptr || data == held_) return block;
    blocks_.erase(data);
    delete data;
    return nullptr;
}

}  // namespace vostrel::x11
