// KDE's key numbers for the program's hotkeys and paste keys: the Qt key codes that
// kglobalaccel stores for a hotkey, the action names, and the evdev key codes of KWin's
// fake input.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/system.h"
#include "linux/kde/kde_fake_input.h"
#include "linux/kde/kglobalaccel_hotkeys.h"
#include "linux/kde/waiting_keys.h"

namespace vostrel::kde {
namespace {

// Qt's numbers, written out: the translation must give what Qt and kglobalaccel store.
constexpr int kShift = 0x02000000;
constexpr int kCtrl = 0x04000000;
constexpr int kAlt = 0x08000000;
constexpr int kKeypad = 0x20000000;

struct QtKeyCase {
    std::uint32_t modifiers;
    std::uint8_t vk;
    int qtKey;
};

std::ostream& operator<<(std::ostream& out, const QtKeyCase& c) {
    return out << "modifiers " << c.modifiers << " vk 0x" << std::hex << int(c.vk);
}

class QtKeyForHotKeyTest : public testing::TestWithParam<QtKeyCase> {};

TEST_P(QtKeyForHotKeyTest, GivesTheKeyAndModifierBitsQtStores) {
    EXPECT_EQ(QtKeyForHotKey(GetParam().modifiers, GetParam().vk), GetParam().qtKey);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtKeyForHotKeyTest,
    testing::Values(
        // Letters by their capital, digits and punctuation by their sign.
        QtKeyCase{0, 'A', 0x41}, QtKeyCase{0, 'Z', 0x5a}, QtKeyCase{0, '1', 0x31},
        QtKeyCase{0, 0xBA, ';'}, QtKeyCase{0, 0xDE, '\''}, QtKeyCase{0, 0xC0, '`'},
        // Function keys: F1, F2, F12 and F24 (Qt counts on from F1).
        QtKeyCase{0, 0x70, 0x01000030}, QtKeyCase{0, 0x71, 0x01000031}, QtKeyCase{0, 0x7B, 0x0100003b},
        QtKeyCase{0, 0x87, 0x01000047},
        // Keys outside Latin-1.
        QtKeyCase{0, 0x1B, 0x01000000}, QtKeyCase{0, 0x0D, 0x01000004}, QtKeyCase{0, 0x24, 0x01000010},
        QtKeyCase{0, 0x22, 0x01000017}, QtKeyCase{0, 0x2E, 0x01000007}, QtKeyCase{0, 0x20, 0x20},
        // The keypad carries Qt's keypad bit.
        QtKeyCase{0, 0x60, '0' | kKeypad}, QtKeyCase{0, 0x69, '9' | kKeypad}, QtKeyCase{0, 0x6B, '+' | kKeypad},
        // Modifiers: the hotkey service's Alt 1, Ctrl 2, Shift 4 to Qt's bits.
        QtKeyCase{kModShift, 0x71, 0x01000031 | kShift}, QtKeyCase{kModControl, 'V', 0x56 | kCtrl},
        QtKeyCase{kModAlt, '1', 0x31 | kAlt},
        QtKeyCase{kModControl | kModShift, 0x72, 0x01000032 | kCtrl | kShift},
        QtKeyCase{kModAlt | kModControl | kModShift, 'Q', 0x51 | kAlt | kCtrl | kShift},
        // With Shift, a digit or punctuation key is named by the sign Shift gives it on a US
        // keyboard, the Shift used up, as KWin names the typed key.
        QtKeyCase{kModShift, '1', '!'}, QtKeyCase{kModShift | kModControl, '0', ')' | kCtrl},
        QtKeyCase{kModShift, 0xBA, ':'}, QtKeyCase{kModShift, 0xDE, '"'}, QtKeyCase{kModShift, 0xDC, '|'},
        QtKeyCase{kModShift, 0xC0, '~'}, QtKeyCase{kModShift | kModAlt, 0xBD, '_' | kAlt},
        // No key: nothing to register.
        QtKeyCase{kModControl, 0, 0}, QtKeyCase{0, 0xFF, 0}));

TEST(ActionNameForId, IsTheIdentifierInFourHexDigits) {
    EXPECT_EQ(ActionNameForId(0xC000).toStdString(), "hotkey-c000");
    EXPECT_EQ(ActionNameForId(0xC004).toStdString(), "hotkey-c004");
    EXPECT_EQ(ActionNameForId(0x12).toStdString(), "hotkey-0012");
}

struct EvdevCase {
    std::uint8_t vk;
    std::uint32_t evdev;
};

std::ostream& operator<<(std::ostream& out, const EvdevCase& c) {
    return out << "vk 0x" << std::hex << int(c.vk);
}

class EvdevKeyForVkTest : public testing::TestWithParam<EvdevCase> {};

TEST_P(EvdevKeyForVkTest, GivesTheKeysUsPosition) { EXPECT_EQ(EvdevKeyForVk(GetParam().vk), GetParam().evdev); }

INSTANTIATE_TEST_SUITE_P(
    Keys, EvdevKeyForVkTest,
    testing::Values(
        // What the paste sends.
        EvdevCase{kVkControl, KEY_LEFTCTRL}, EvdevCase{kVkMenu, KEY_LEFTALT}, EvdevCase{kVkDigit1, KEY_1},
        EvdevCase{kVkV, KEY_V},
        // Letters out of the alphabet's order on the keyboard, and the digits' row ends.
        EvdevCase{'A', KEY_A}, EvdevCase{'M', KEY_M}, EvdevCase{'Q', KEY_Q}, EvdevCase{'Z', KEY_Z},
        EvdevCase{'9', KEY_9}, EvdevCase{'0', KEY_0}, EvdevCase{0x10, KEY_LEFTSHIFT},
        // Keys it does not know send nothing.
        EvdevCase{0x71, 0}, EvdevCase{0, 0}));

// The keys that wait on KWin 6 while the user holds Shift or Alt, as the paste sends them
// (unit1.cpp): each paste lets go of 1, Alt and Shift, then its keystroke. Written as
// words: a key's letter (C Ctrl, S Shift, A Alt, V, 1, I Insert) and + for down, - for up.
std::vector<WaitingKeys::Key> Keys(const std::string& words) {
    const std::map<char, std::uint8_t> vk{{'C', kVkControl}, {'S', kVkShift}, {'A', kVkMenu},
                                          {'V', kVkV},       {'1', kVkDigit1}, {'I', 0x2D}};
    std::vector<WaitingKeys::Key> keys;
    std::istringstream in(words);
    for (std::string word; in >> word;) keys.push_back({vk.at(word[0]), word[1] == '+'});
    return keys;
}

TEST(WaitingKeys, TheLatestPasteReplacesTheKeysOfAnEarlierOneThatWait) {
    const std::string ctrlV = "C+ V+ V- C- ";
    const std::string ctrlShiftV = "C+ S+ V+ V- S- C- ";
    const std::string letGo = "1- A- S- ";  // before each paste's keystroke
    struct Case {
        const char* what;
        std::string added;  // from the first key that waits on
        std::string waiting;
        int replaced;       // how many times Add said so
    } cases[] = {
        {"one paste waits whole, in its order", ctrlV, ctrlV, 0},
        {"a terminal's paste", ctrlShiftV, ctrlShiftV, 0},
        {"xterm's Shift+Insert", "S+ I+ I- S- ", "S+ I+ I- S- ", 0},
        // Alt+1, then Alt+2 with Alt still held: the clipboard holds text 2; one paste.
        {"a second paste", ctrlV + letGo + ctrlV, ctrlV, 1},
        {"three pastes", ctrlV + letGo + ctrlShiftV + letGo + ctrlV, ctrlV, 2},
        {"a field's paste after a terminal's", ctrlShiftV + letGo + ctrlV, ctrlV, 1},
        // Within a paste a key goes down while another is down: the same paste.
        {"keys down together", "C+ S+ V+ ", "C+ S+ V+ ", 0},
        // A paste whose keys have not all come up is not over.
        {"a paste not over", "C+ V+ V- " + letGo + "V+ ", "C+ V+ V- 1- A- S- V+ ", 0},
    };
    for (const Case& c : cases) {
        WaitingKeys waiting;
        int replaced = 0;
        for (const WaitingKeys::Key& key : Keys(c.added)) replaced += waiting.Add(key) ? 1 : 0;
        EXPECT_EQ(replaced, c.replaced) << c.what;
        EXPECT_EQ(waiting.Take(), Keys(c.waiting)) << c.what;
        EXPECT_TRUE(waiting.empty()) << c.what;
        // After they went, the next paste starts afresh: it replaces nothing.
        for (const WaitingKeys::Key& key : Keys(ctrlV)) EXPECT_FALSE(waiting.Add(key)) << c.what;
        EXPECT_EQ(waiting.Take(), Keys(ctrlV)) << c.what;
    }
}

}  // namespace
}  // namespace vostrel::kde
