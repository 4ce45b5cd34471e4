/*
 * Builds the clipboard's text block through the caller's table of calls and reports whether memory
 * failed or the clipboard refused it.
 */
#include "win32/clipboard_text.h"

#include <cstring>

namespace vostrel::win32 {

ClipboardTextResult SetClipboardText(TextView text, bool emptyFirst, const ClipboardTextCalls& calls) {
    // Counts the terminating zero: "abc" needs (3 + 1) * 2 = 8 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL block = calls.globalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    if (block == nullptr) return ClipboardTextResult::NoMemory;
    void* data = calls.globalLock(block);
    if (data == nullptr) {
        calls.globalFree(block);
        return ClipboardTextResult::NoMemory;
    }
    // An empty view may hold a null pointer, which memcpy must not get.
    if (!text.empty()) std::memcpy(data, text.data(), text.size() * sizeof(char16_t));
    static_cast<char16_t*>(data)[text.size()] = u'\0';
    // Only now, so that a failed allocation or lock leaves the old contents in place.
    if (emptyFirst) calls.emptyClipboard();
    const bool taken = calls.setClipboardData(CF_UNICODETEXT, block) != nullptr;
    calls.globalUnlock(block);
    if (!taken) {
        calls.globalFree(block);
        return ClipboardTextResult::Refused;
    }
    return ClipboardTextResult::Taken;
}

}  // namespace vostrel::win32
