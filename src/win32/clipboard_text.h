// The clipboard's text item as the system wants it: the text and its terminating zero in
// a movable, shareable global memory block, which the clipboard owns once it has taken it.
#pragma once

#include "win32/win32_base.h"

namespace vostrel::win32 {

// The system calls the item is made and handed over with; a test puts its own in.
struct ClipboardTextCalls {
    HGLOBAL(WINAPI* globalAlloc)(UINT, SIZE_T) = ::GlobalAlloc;
    LPVOID(WINAPI* globalLock)(HGLOBAL) = ::GlobalLock;
    BOOL(WINAPI* globalUnlock)(HGLOBAL) = ::GlobalUnlock;
    HGLOBAL(WINAPI* globalFree)(HGLOBAL) = ::GlobalFree;
    BOOL(WINAPI* emptyClipboard)() = ::EmptyClipboard;
    HANDLE(WINAPI* setClipboardData)(UINT, HANDLE) = ::SetClipboardData;
};

// Makes the block and fills it; then, with emptyFirst, empties the open clipboard; then
// hands the block over as CF_UNICODETEXT. A block that was not taken is freed.
ClipboardTextResult SetClipboardText(TextView text, bool emptyFirst, const ClipboardTextCalls& calls = {});

}  // namespace vostrel::win32
