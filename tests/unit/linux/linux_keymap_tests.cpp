// Windows key codes and X keysyms: the tables both ways, typed keys, and the text a
// hotkey field shows.
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

#include "linux/common/keymap.h"

namespace vostrel::common {
namespace {

// Every Windows key code that has a key maps back to itself, except the left/right
// modifier codes (a typed modifier reports the generic code) and VK_PRINT (the Print
// key reports VK_SNAPSHOT).
TEST(Keymap, EveryMappedKeyCodeComesBack) {
    // Counts the codes checked. Without it a KeysymForVk that returned 0 for everything would
    // pass, as each code would be skipped.
    int mapped = 0;
    // The counter is wider than a key code: an 8-bit one would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned vk = 1; vk < 256; ++vk) {
        const std::uint32_t keysym = KeysymForVk(static_cast<std::uint8_t>(vk));
        if (keysym == 0) continue;
        ++mapped;
        unsigned expected = vk;
        if (vk == 0xA0 || vk == 0xA1) expected = 0x10;
        if (vk == 0xA2 || vk == 0xA3) expected = 0x11;
        if (vk == 0xA4 || vk == 0xA5) expected = 0x12;
        if (vk == 0x2A) expected = 0x2C;
        EXPECT_EQ(VkForKeysym(keysym).vk, expected) << "vk 0x" << std::hex << vk;
    }
    // Letters, digits, F1-F24, the keypad and the OEM keys at least.
    EXPECT_GT(mapped, 36 + 24 + 16 + 11);
}

struct KeysymCase {
    std::uint8_t vk;
    std::uint32_t keysym;
};

// The conversion to unsigned matters: a std::uint8_t streams as a character, not as a number.
void PrintTo(const KeysymCase& c, std::ostream* out) { *out << "vk_" << std::hex << unsigned{c.vk}; }

class KeysymForVkCase : public ::testing::TestWithParam<KeysymCase> {};

// Checks one direction against fixed keysyms. The round trip above would still pass if both
// directions shared the same wrong pairing.
TEST_P(KeysymForVkCase, FindsTheUsLayoutKey) {
    EXPECT_EQ(KeysymForVk(GetParam().vk), GetParam().keysym);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysymForVkCase, ::testing::Values(
    KeysymCase{'A', XK_a}, KeysymCase{'Z', XK_z}, KeysymCase{'0', XK_0}, KeysymCase{'9', XK_9},
    KeysymCase{0x70, XK_F1}, KeysymCase{0x71, XK_F2}, KeysymCase{0x87, XK_F24},
    KeysymCase{0x11, XK_Control_L}, KeysymCase{0x12, XK_Alt_L}, KeysymCase{0x10, XK_Shift_L},
    KeysymCase{0x56, XK_v}, KeysymCase{0x20, XK_space}, KeysymCase{0x0D, XK_Return},
    KeysymCase{0x1B, XK_Escape}, KeysymCase{0x08, XK_BackSpace}, KeysymCase{0x09, XK_Tab},
    KeysymCase{0x13, XK_Pause}, KeysymCase{0x21, XK_Prior}, KeysymCase{0x22, XK_Next},
    KeysymCase{0x23, XK_End}, KeysymCase{0x24, XK_Home}, KeysymCase{0x25, XK_Left},
    KeysymCase{0x28, XK_Down}, KeysymCase{0x2D, XK_Insert}, KeysymCase{0x2E, XK_Delete},
    KeysymCase{0x60, XK_KP_0}, KeysymCase{0x69, XK_KP_9}, KeysymCase{0x6A, XK_KP_Multiply},
    KeysymCase{0x6F, XK_KP_Divide}, KeysymCase{0xBA, XK_semicolon}, KeysymCase{0xBB, XK_equal},
    KeysymCase{0xBC, XK_comma}, KeysymCase{0xBD, XK_minus}, KeysymCase{0xBE, XK_period},
    KeysymCase{0xBF, XK_slash}, KeysymCase{0xC0, XK_grave}, KeysymCase{0xDB, XK_bracketleft},
    KeysymCase{0xDC, XK_backslash}, KeysymCase{0xDD, XK_bracketright},
    KeysymCase{0xDE, XK_apostrophe}, KeysymCase{0xE2, XK_less},
    KeysymCase{0xAD, XF86XK_AudioMute},
    // No key: never grabbed (key code 0 would grab every key).
    KeysymCase{0x00, 0}, KeysymCase{0x07, 0}, KeysymCase{0xFF, 0}, KeysymCase{0x88, 0}));

struct TypedCase {
    const char* what;
    // The keysym with Shift and NumLock applied. It decides on the keypad: XK_KP_7 gives 0x67
    // although the unshifted keysym is XK_KP_Home.
    std::uint32_t eventKeysym;
    // What the key gives without modifiers. It settles signs that two keys share: XK_less over
    // XK_comma is 0xBC, XK_less over XK_less is 0xE2.
    std::uint32_t unshifted;
    // The physical key, which decides when neither keysym belongs to a US key: XK_Cyrillic_em on
    // keycode 55 is 'V'.
    unsigned keycode;
    std::uint8_t vk;
    // Tells apart two keys with one key code. It is true for Home of the editing block but also
    // for Enter of the keypad, so it does not simply mean "not on the keypad".
    bool extended;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.what; }

class TypedKey : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedKey, IsTheWindowsKeyCodeOfTheKey) {
    const TypedCase c = GetParam();
    const VkKey key = VkForKeyEvent(c.eventKeysym, c.unshifted, c.keycode);
    EXPECT_EQ(key.vk, c.vk) << c.what;
    EXPECT_EQ(key.extended, c.extended) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedKey, ::testing::Values(
    TypedCase{"a", XK_a, XK_a, 38, 'A', false},
    TypedCase{"Shift+a", XK_A, XK_a, 38, 'A', false},
    TypedCase{"Shift+1", XK_exclam, XK_1, 10, '1', false},
    TypedCase{"Shift+comma on a US keyboard", XK_less, XK_comma, 59, 0xBC, false},
    TypedCase{"the ISO key beside Shift", XK_less, XK_less, 94, 0xE2, false},
    TypedCase{"F2", XK_F2, XK_F2, 68, 0x71, false},
    TypedCase{"Home of the editing block", XK_Home, XK_Home, 110, 0x24, true},
    TypedCase{"keypad 7 without NumLock", XK_KP_Home, XK_KP_Home, 79, 0x24, false},
    TypedCase{"keypad 7 with NumLock", XK_KP_7, XK_KP_Home, 79, 0x67, false},
    TypedCase{"keypad Enter", XK_KP_Enter, XK_KP_Enter, 104, 0x0D, true},
    TypedCase{"keypad /", XK_KP_Divide, XK_KP_Divide, 106, 0x6F, true},
    TypedCase{"Cyrillic letter on the V key", XK_Cyrillic_em, XK_Cyrillic_em, 55, 'V', false},
    TypedCase{"a key without a Windows key code", XF86XK_Launch5, XF86XK_Launch5, 200, 0, false}),
    [](const auto& entry) {
        // googletest takes only letters, digits and underscores in a case name, so "Shift+a"
        // becomes "Shift_a". Two descriptions that differ only in punctuation would collide, and
        // names must be unique. The cast keeps isalnum defined for bytes above 127.
        std::string name;
        for (const char* c = entry.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

struct TextCase {
    // Modifiers in the high byte, key code in the low one: 0x0541 is Shift 1 plus Alt 4 over 0x41,
    // the letter A.
    std::uint16_t word;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << "word_" << std::hex << c.word; }

class HotKeyTextCase : public ::testing::TestWithParam<TextCase> {};

// The modifiers' order in the text is not that of their bits: Shift is 1 and Ctrl 2, yet 0x0741
// reads "Ctrl + Shift + Alt + A". The second argument is the text for word 0.
TEST_P(HotKeyTextCase, ShowsModifiersThenKey) {
    EXPECT_EQ(HotKeyText(GetParam().word, "无"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Words, HotKeyTextCase, ::testing::Values(
    TextCase{0x0000, "无"},
    TextCase{0x0041, "A"},
    TextCase{0x0071, "F2"},
    TextCase{0x0231, "Ctrl + 1"},
    TextCase{0x0541, "Shift + Alt + A"},
    TextCase{0x0741, "Ctrl + Shift + Alt + A"},
    TextCase{0x0A71, "Ctrl + F2"},              // Ext shows nothing of its own
    TextCase{0x0400, "Alt + "},                 // a modifier and no key
    TextCase{0x0824, "Home"},                   // the editing block's Home (Ext)
    TextCase{0x0024, "Num 7"},                  // the same key code from the keypad
    TextCase{0x080D, "Num Enter"},
    TextCase{0x000D, "Enter"},
    TextCase{0x0087, "F24"},
    TextCase{0x00BA, ";"},
    TextCase{0x00FF, "0xFF"}));

// An X keycode is the evdev code plus 8: V is evdev 47, hence 55. F2 (0x71) gives 0 although the
// typed cases have it at keycode 68, so 0 means this function has no position for the key, not
// that the keyboard lacks it.
TEST(Keymap, UsPositionsAreTheEvdevKeyCodes) {
    EXPECT_EQ(UsPositionKeycode('V'), 55u);
    EXPECT_EQ(UsPositionKeycode('Q'), 24u);
    EXPECT_EQ(UsPositionKeycode('A'), 38u);
    EXPECT_EQ(UsPositionKeycode('M'), 58u);
    EXPECT_EQ(UsPositionKeycode('1'), 10u);
    EXPECT_EQ(UsPositionKeycode('0'), 19u);
    EXPECT_EQ(UsPositionKeycode(0x71), 0u);
}

}  // namespace
}  // namespace vostrel::common
