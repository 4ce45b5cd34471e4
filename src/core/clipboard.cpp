#include "core/clipboard.h"

#include <cstring>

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

}  // namespace

void TClipboard::Open() {
    if (openCount_ == 0) {
        if (!system_.OpenClipboard())
            throw Error(u"Cannot open clipboard: " + TrimSystemMessage(system_.LastErrorMessage()));
        emptied_ = false;
    }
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

void TClipboard::Adding() {
    if (openCount_ != 0 && !emptied_) {
        Clear();
        emptied_ = true;
    }
}

void TClipboard::SetTextBuf(TextView text) {
    OpenedClipboard opened(*this);
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    MemoryBlock block = system_.GlobalAlloc(kGmemMoveable | kGmemDdeShare, bytes);
    if (block == nullptr) throw Error(u"Out of memory");
    void* data = system_.GlobalLock(block);
    if (data == nullptr) {
        system_.GlobalFree(block);
        throw Error(u"Out of memory");
    }
    if (!text.empty()) std::memcpy(data, text.data(), text.size() * sizeof(char16_t));
    static_cast<char16_t*>(data)[text.size()] = u'\0';
    Adding();
    const bool taken = system_.SetClipboardData(kCfUnicodeText, block);
    system_.GlobalUnlock(block);
    if (!taken) {
        system_.GlobalFree(block);
        throw Error(u"Out of system resources");
    }
}

}  // namespace vostrel
