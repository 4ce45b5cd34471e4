// KDE's key numbers for the program's hotkeys and paste keys: the Qt key codes that
// kglobalaccel stores for a hotkey, the action names, and the evdev key codes of KWin's
// fake input.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <ostream>

#include "core/system.h"
#include "linux/kde/kde_fake_input.h"
#include "linux/kde/kglobalaccel_hotkeys.h"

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

}  // namespace
}  // namespace vostrel::kde
