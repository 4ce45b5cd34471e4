// The Windows clipboard's text item: the order of the memory and clipboard calls, the
// block freed on every path where the clipboard did not take it, and a real round trip
// through the system's clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "fakes.h"
#include "win32/clipboard_text.h"

namespace vostrel::win32 {
namespace {

using Calls = std::vector<std::string>;

// One log for the stand-ins below (plain functions, as the system's are).
struct Recorder {
    Calls calls;
    bool failAlloc = false;
    bool failLock = false;
    bool refuse = false;
    int liveBlocks = 0;
    Text handedOver;  // the units of the block the clipboard took, up to its size
};
Recorder recorder;

struct Block {
    std::vector<char16_t> units;
};

HGLOBAL WINAPI FakeAlloc(UINT flags, SIZE_T bytes) {
    recorder.calls.push_back("GlobalAlloc(" + std::to_string(flags) + "," + std::to_string(bytes) + ")");
    if (recorder.failAlloc) return nullptr;
    ++recorder.liveBlocks;
    return new Block{std::vector<char16_t>(bytes / sizeof(char16_t), u'\xFFFF')};
}
LPVOID WINAPI FakeLock(HGLOBAL block) {
    recorder.calls.push_back("GlobalLock");
    return recorder.failLock ? nullptr : static_cast<Block*>(block)->units.data();
}
BOOL WINAPI FakeUnlock(HGLOBAL) {
    recorder.calls.push_back("GlobalUnlock");
    return FALSE;  // the lock count reached zero
}
HGLOBAL WINAPI FakeFree(HGLOBAL block) {
    recorder.calls.push_back("GlobalFree");
    --recorder.liveBlocks;
    delete static_cast<Block*>(block);
    return nullptr;
}
BOOL WINAPI FakeEmpty() {
    recorder.calls.push_back("EmptyClipboard");
    return TRUE;
}
HANDLE WINAPI FakeSet(UINT format, HANDLE block) {
    recorder.calls.push_back("SetClipboardData(" + std::to_string(format) + ")");
    if (recorder.refuse) return nullptr;
    const auto& units = static_cast<Block*>(block)->units;
    recorder.handedOver.assign(units.begin(), units.end());
    // The clipboard owns the block from now on.
    --recorder.liveBlocks;
    delete static_cast<Block*>(block);
    return block;
}

constexpr ClipboardTextCalls kFakes{FakeAlloc, FakeLock, FakeUnlock, FakeFree, FakeEmpty, FakeSet};

struct OrderCase {
    const char* name;
    bool emptyFirst;
    bool failAlloc;
    bool failLock;
    bool refuse;
    ClipboardTextResult result;
    Calls calls;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class ClipboardTextOrder : public ::testing::TestWithParam<OrderCase> {};

// GMEM_MOVEABLE | GMEM_DDESHARE = 8194; "héllo" and its zero are 12 bytes.
TEST_P(ClipboardTextOrder, MakesTheBlockEmptiesHandsItOverAndFreesWhatWasNotTaken) {
    const OrderCase c = GetParam();
    recorder = Recorder{};
    recorder.failAlloc = c.failAlloc;
    recorder.failLock = c.failLock;
    recorder.refuse = c.refuse;
    EXPECT_EQ(SetClipboardText(u"héllo", c.emptyFirst, kFakes), c.result);
    EXPECT_EQ(recorder.calls, c.calls);
    EXPECT_EQ(recorder.liveBlocks, 0) << "a block was lost or freed twice";
    if (c.result == ClipboardTextResult::Taken) {
        EXPECT_EQ(recorder.handedOver, Text(u"héllo\0", 6));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ClipboardTextOrder, ::testing::Values(
    OrderCase{"taken after emptying", true, false, false, false, ClipboardTextResult::Taken,
              {"GlobalAlloc(8194,12)", "GlobalLock", "EmptyClipboard", "SetClipboardData(13)", "GlobalUnlock"}},
    OrderCase{"taken without emptying", false, false, false, false, ClipboardTextResult::Taken,
              {"GlobalAlloc(8194,12)", "GlobalLock", "SetClipboardData(13)", "GlobalUnlock"}},
    OrderCase{"no block", true, true, false, false, ClipboardTextResult::NoMemory, {"GlobalAlloc(8194,12)"}},
    OrderCase{"block not locked", true, false, true, false, ClipboardTextResult::NoMemory,
              {"GlobalAlloc(8194,12)", "GlobalLock", "GlobalFree"}},
    OrderCase{"refused", true, false, false, true, ClipboardTextResult::Refused,
              {"GlobalAlloc(8194,12)", "GlobalLock", "EmptyClipboard", "SetClipboardData(13)", "GlobalUnlock",
               "GlobalFree"}}),
    [](const auto& param) { return vostrel::testing::CaseName(param.param.name); });

// The clipboard's text, read back as another program reads it.
Text ClipboardText() {
    if (!::OpenClipboard(nullptr)) return u"(not opened)";
    Text text = u"(no text)";
    if (HANDLE block = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(::GlobalLock(block))) {
            text = FromWide(units);
            ::GlobalUnlock(block);
        }
    }
    ::CloseClipboard();
    return text;
}

TEST(ClipboardText, ReachesOtherProgramsWholeAndEndsAtItsFirstZero) {
    const Text texts[] = {u"", u"中文文本 😀", Text(100000, u'长'), Text(u"before\0after", 12)};
    for (const Text& text : texts) {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        EXPECT_EQ(SetClipboardText(text, true), ClipboardTextResult::Taken);
        ::CloseClipboard();
        EXPECT_EQ(ClipboardText(), text.substr(0, text.find(u'\0'))) << text.size();
    }
}

}  // namespace
}  // namespace vostrel::win32
