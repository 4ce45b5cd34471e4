/*
 * Translates between Windows key codes and X keysyms through one table plus arithmetic for the
 * contiguous runs of digits, letters and function keys. KeysymForVk and VkForKeysym are the two
 * directions, and both handle the runs before they scan the table. VkForKeyEvent builds on
 * VkForKeysym and falls back to the position rows of UsPositionKeycode when neither keysym of the
 * event is known. HotKeyText splits a stored control word and has VkName name its key. Nothing
 * here keeps state, but the order of the table rows decides results in both directions.
 */
#include "linux/common/keymap.h"

#include "core/shortcut.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <cstdio>

namespace vostrel::common {

namespace {

// One pairing of a key code with a keysym. Both columns may repeat: a key code has a row for each
// keysym that reports it, and a keysym such as XK_Shift_L stands under the generic code 0x10 and
// under 0xA0.
struct KeyEntry {
    std::uint8_t vk;
    std::uint32_t keysym;
    // Points to a string literal, so it needs no freeing and outlives every caller.
    const char* name;
    // Tells apart rows that share a key code: 0x24 is "Home" with the flag and "Num 7" without it.
    // VkForKeysym hands it out, VkName searches by it.
    bool extended;
};

// Windows key codes in their US-layout positions. The first entry for a key code is
// the keysym used to find its key; later ones only map back.
constexpr KeyEntry kKeys[] = {
    {0x08, XK_BackSpace, "Backspace", false},
    {0x09, XK_Tab, "Tab", false},
    {0x09, XK_ISO_Left_Tab, "Tab", false},
    {0x0C, XK_Clear, "Num 5", false},
    {0x0C, XK_KP_Begin, "Num 5", false},
    {0x0D, XK_Return, "Enter", false},
    {0x0D, XK_KP_Enter, "Num Enter", true},
    {0x10, XK_Shift_L, "Shift", false},
    {0x10, XK_Shift_R, "Shift", false},
    {0x11, XK_Control_L, "Ctrl", false},
    {0x11, XK_Control_R, "Ctrl", false},
    {0x12, XK_Alt_L, "Alt", false},
    {0x12, XK_Alt_R, "Alt", false},
    {0x12, XK_Meta_L, "Alt", false},
    {0x13, XK_Pause, "Pause", false},
    {0x13, XK_Break, "Pause", false},
    {0x14, XK_Caps_Lock, "Caps Lock", false},
    {0x1B, XK_Escape, "Esc", false},
    {0x20, XK_space, "Space", false},
    {0x20, XK_KP_Space, "Space", false},
    {0x21, XK_Prior, "Page Up", true},
    {0x21, XK_KP_Prior, "Num 9", false},
    {0x22, XK_Next, "Page Down", true},
    {0x22, XK_KP_Next, "Num 3", false},
    {0x23, XK_End, "End", true},
    {0x23, XK_KP_End, "Num 1", false},
    {0x24, XK_Home, "Home", true},
    {0x24, XK_KP_Home, "Num 7", false},
    {0x25, XK_Left, "Left", true},
    {0x25, XK_KP_Left, "Num 4", false},
    {0x26, XK_Up, "Up", true},
    {0x26, XK_KP_Up, "Num 8", false},
    {0x27, XK_Right, "Right", true},
    {0x27, XK_KP_Right, "Num 6", false},
    {0x28, XK_Down, "Down", true},
    {0x28, XK_KP_Down, "Num 2", false},
    {0x29, XK_Select, "Select", false},
    {0x2A, XK_Print, "Print", false},
    {0x2B, XK_Execute, "Execute", false},
    {0x2C, XK_Print, "Prnt Scrn", true},
    {0x2C, XK_Sys_Req, "Prnt Scrn", true},
    {0x2D, XK_Insert, "Insert", true},
    {0x2D, XK_KP_Insert, "Num 0", false},
    {0x2E, XK_Delete, "Delete", true},
    {0x2E, XK_KP_Delete, "Num Del", false},
    {0x2F, XK_Help, "Help", false},
    {0x5B, XK_Super_L, "Left Windows", true},
    {0x5C, XK_Super_R, "Right Windows", true},
    {0x5D, XK_Menu, "Application", true},
    {0x5F, XF86XK_Sleep, "Sleep", false},
    {0x60, XK_KP_0, "Num 0", false},
    {0x61, XK_KP_1, "Num 1", false},
    {0x62, XK_KP_2, "Num 2", false},
    {0x63, XK_KP_3, "Num 3", false},
    {0x64, XK_KP_4, "Num 4", false},
    {0x65, XK_KP_5, "Num 5", false},
    {0x66, XK_KP_6, "Num 6", false},
    {0x67, XK_KP_7, "Num 7", false},
    {0x68, XK_KP_8, "Num 8", false},
    {0x69, XK_KP_9, "Num 9", false},
    {0x6A, XK_KP_Multiply, "Num *", false},
    {0x6B, XK_KP_Add, "Num +", false},
    {0x6C, XK_KP_Separator, "Num ,", false},
    {0x6D, XK_KP_Subtract, "Num -", false},
    {0x6E, XK_KP_Decimal, "Num Del", false},
    {0x6F, XK_KP_Divide, "Num /", true},
    {0x90, XK_Num_Lock, "Num Lock", true},
    {0x91, XK_Scroll_Lock, "Scroll Lock", false},
    {0xA0, XK_Shift_L, "Shift", false},
    {0xA1, XK_Shift_R, "Right Shift", false},
    {0xA2, XK_Control_L, "Ctrl", false},
    {0xA3, XK_Control_R, "Right Ctrl", true},
    {0xA4, XK_Alt_L, "Alt", false},
    {0xA5, XK_Alt_R, "Right Alt", true},
    {0xA6, XF86XK_Back, "Browser Back", true},
    {0xA7, XF86XK_Forward, "Browser Forward", true},
    {0xA8, XF86XK_Refresh, "Browser Refresh", true},
    {0xA9, XF86XK_Stop, "Browser Stop", true},
    {0xAA, XF86XK_Search, "Browser Search", true},
    {0xAB, XF86XK_Favorites, "Browser Favorites", true},
    {0xAC, XF86XK_HomePage, "Browser Home", true},
    {0xAD, XF86XK_AudioMute, "Mute", true},
    {0xAE, XF86XK_AudioLowerVolume, "Volume Down", true},
    {0xAF, XF86XK_AudioRaiseVolume, "Volume Up", true},
    {0xB0, XF86XK_AudioNext, "Next Track", true},
    {0xB1, XF86XK_AudioPrev, "Previous Track", true},
    {0xB2, XF86XK_AudioStop, "Stop", true},
    {0xB3, XF86XK_AudioPlay, "Play/Pause", true},
    {0xB3, XF86XK_AudioPause, "Play/Pause", true},
    {0xB4, XF86XK_Mail, "Mail", true},
    {0xB5, XF86XK_AudioMedia, "Media", true},
    {0xB6, XF86XK_MyComputer, "App1", true},
    {0xB7, XF86XK_Calculator, "App2", true},
    {0xBA, XK_semicolon, ";", false},
    {0xBA, XK_colon, ";", false},
    {0xBB, XK_equal, "=", false},
    {0xBB, XK_plus, "=", false},
    {0xBC, XK_comma, ",", false},
    {0xBD, XK_minus, "-", false},
    {0xBD, XK_underscore, "-", false},
    {0xBE, XK_period, ".", false},
    {0xBE, XK_greater, ".", false},
    {0xBF, XK_slash, "/", false},
    {0xBF, XK_question, "/", false},
    {0xC0, XK_grave, "`", false},
    {0xC0, XK_asciitilde, "`", false},
    {0xDB, XK_bracketleft, "[", false},
    {0xDB, XK_braceleft, "[", false},
    {0xDC, XK_backslash, "\\", false},
    {0xDC, XK_bar, "\\", false},
    {0xDD, XK_bracketright, "]", false},
    {0xDD, XK_braceright, "]", false},
    {0xDE, XK_apostrophe, "'", false},
    {0xDE, XK_quotedbl, "'", false},
    {0xE2, XK_less, "\\", false},
};

// Shifted digits of the US layout, typed on the digit keys.
constexpr std::array<std::uint32_t, 10> kShiftedDigits = {
    XK_parenright, XK_exclam, XK_at, XK_numbersign, XK_dollar,
    XK_percent, XK_asciicircum, XK_ampersand, XK_asterisk, XK_parenleft};

// Returns the first row of the key code, so moving a row within its group changes both the keysym
// that KeysymForVk gives and the name VkName falls back to. Digits, letters and function keys have
// no rows and give null.
const KeyEntry* FindVk(std::uint8_t vk) {
    for (const KeyEntry& entry : kKeys)
        if (entry.vk == vk) return &entry;
    return nullptr;
}

}  // namespace

// The three runs are consecutive in both numberings, so an offset is enough: 0x71 is 0x70 + 1 and
// gives XK_F1 + 1, which is XK_F2.
std::uint32_t KeysymForVk(std::uint8_t vk) {
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    // Letters give the lower-case keysym, the sign of the key without Shift: 'C' is 'A' + 2 and
    // gives XK_a + 2, XK_c.
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    const KeyEntry* entry = FindVk(vk);
    return entry != nullptr ? entry->keysym : 0;
}

// Goes from the runs to the shifted digits and then to the table, and the first match decides. A
// keysym found nowhere gives a key code of 0, which VkForKeyEvent takes as the signal to try its
// next source.
VkKey VkForKeysym(std::uint32_t keysym) {
    if (keysym >= XK_0 && keysym <= XK_9) return {static_cast<std::uint8_t>('0' + (keysym - XK_0)), false};
    if (keysym >= XK_a && keysym <= XK_z) return {static_cast<std::uint8_t>('A' + (keysym - XK_a)), false};
    if (keysym >= XK_A && keysym <= XK_Z) return {static_cast<std::uint8_t>('A' + (keysym - XK_A)), false};
    if (keysym >= XK_F1 && keysym <= XK_F24) return {static_cast<std::uint8_t>(0x70 + (keysym - XK_F1)), false};
    // XK_less is the comma key's shifted sign in the US layout, but a key of its own (the
    // ISO key beside the left Shift) in most others: the ISO key wins.
    if (keysym == XK_less) return {0xE2, false};
    // The index is the digit itself, which is why the array starts with the sign on the 0 key:
    // XK_exclam is at index 1 and gives '1', XK_parenright at index 0 gives '0'.
    for (std::size_t digit = 0; digit < kShiftedDigits.size(); ++digit)
        if (kShiftedDigits[digit] == keysym) return {static_cast<std::uint8_t>('0' + digit), false};
    // Table order matters here too: XK_Print stands under 0x2A before it stands under 0x2C, so
    // without the skip below the Print key would come out as 0x2A.
    for (const KeyEntry& entry : kKeys) {
        // The left/right modifier codes and VK_PRINT are never what a key reports:
        // a typed modifier is the generic code, the Print key is VK_SNAPSHOT.
        if ((entry.vk >= 0xA0 && entry.vk <= 0xA5) || entry.vk == 0x2A) continue;
        // The flag comes from the matching row, not from the key code: XK_End gives 0x23 extended,
        // XK_KP_End gives 0x23 not extended.
        if (entry.keysym == keysym) return {entry.vk, entry.extended};
    }
    return {};
}

// Tries up to three sources in turn: the unshifted keysym (not for the keypad), the event's own
// keysym, and the key's position. The first one with a key code wins; if all fail, the key code
// returned is 0.
VkKey VkForKeyEvent(std::uint32_t eventKeysym, std::uint32_t unshiftedKeysym, unsigned keycode) {
    // The keypad keysyms form one block. Their first level is the same whatever NumLock says, so
    // for them only the event's keysym tells XK_KP_1 (0x61) from XK_KP_End (0x23).
    const bool keypad = eventKeysym >= XK_KP_Space && eventKeysym <= XK_KP_Equal;
    if (!keypad) {
        const VkKey key = VkForKeysym(unshiftedKeysym);
        if (key.vk != 0) return key;
    }
    const VkKey key = VkForKeysym(eventKeysym);
    if (key.vk != 0) return key;
    // For a letter of another script neither keysym is in the tables, so the position decides: key
    // code 38 is the first key of the "ASDFGHJKL" row and gives 'A'. The loop also passes 0x3A to
    // 0x40, which are no keys of the rows and give 0; the test for a nonzero key code keeps an
    // event without one from matching them.
    for (unsigned vk = '0'; vk <= 'Z'; ++vk)
        if (UsPositionKeycode(static_cast<std::uint8_t>(vk)) == keycode && keycode != 0)
            return {static_cast<std::uint8_t>(vk), false};
    return {};
}

// Adds the place in the row to the row's first key code: 'E' is at index 2 of the row that starts
// at 24 and gives 26, '0' is at index 9 of the digit row and gives 19.
unsigned UsPositionKeycode(std::uint8_t vk) {
    // Rows of the US layout with the evdev key code of their first key.
    struct Row {
        // Upper-case letters and digits, since their ASCII values are the Windows key codes
        // compared with below.
        const char* keys;
        unsigned first;
    };
    constexpr Row kRows[] = {{"1234567890", 10}, {"QWERTYUIOP", 24}, {"ASDFGHJKL", 38}, {"ZXCVBNM", 52}};
    for (const Row& row : kRows)
        for (unsigned index = 0; row.keys[index] != '\0'; ++index)
            if (static_cast<std::uint8_t>(row.keys[index]) == vk) return row.first + index;
    return 0;
}

// Looks for a row with both the key code and the flag first, then for any row of the key code. So
// 0x1B with the flag set is still "Esc", although its only row has the flag clear.
std::string VkName(std::uint8_t vk, bool extended) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
    for (const KeyEntry& entry : kKeys)
        if (entry.vk == vk && entry.extended == extended) return entry.name;
    if (const KeyEntry* entry = FindVk(vk)) return entry->name;
    // Room for the longest results, "F24" and "0xFF", with their terminating zero.
    char buffer[8];
    if (vk >= 0x70 && vk <= 0x87)
        std::snprintf(buffer, sizeof buffer, "F%u", static_cast<unsigned>(vk - 0x70 + 1));
    else
        std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(vk));
    return buffer;
}

// Writes the modifiers in a fixed order, whatever their bit order. The word 0x0641 has modifiers 6
// (Ctrl 2 and Alt 4) and key 0x41, and gives "Ctrl + Alt + A".
std::string HotKeyText(std::uint16_t word, const std::string& emptyText) {
    if (word == 0) return emptyText;
    const unsigned modifiers = (word >> kWordModifierShift) & kHotKeyModifierMask;
    const auto vk = static_cast<std::uint8_t>(word & kWordKeyMask);
    std::string text;
    if (modifiers & hkCtrl) text += "Ctrl + ";
    if (modifiers & hkShift) text += "Shift + ";
    if (modifiers & hkAlt) text += "Alt + ";
    // The Ext bit adds no text of its own and only picks the name: 0x0824 reads "Home", 0x0024
    // reads "Num 7".
    if (vk != 0) text += VkName(vk, (modifiers & hkExt) != 0);
    return text;
}

}  // namespace vostrel::common
