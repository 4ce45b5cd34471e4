// Windows key codes and X keysyms, both ways, and the names the hotkey field shows.
// Stored hotkeys are Windows key codes on every platform; this is where X meets them.
// Pure tables: no X connection is needed.
#pragma once

#include <cstdint>
#include <string>

namespace vostrel::common {

// The keysym that stands for a Windows key code (its US-layout key, unshifted), or 0
// when the key code has none.
std::uint32_t KeysymForVk(std::uint8_t vk);

// The Windows key code for a keysym, or 0. Shifted and keypad forms map to the key they
// are typed on (XK_A and XK_a are both 'A'; XK_KP_End without NumLock is VK_END, as the
// Windows keyboard reports it).
struct VkKey {
    std::uint8_t vk = 0;
    bool extended = false;  // the key is one of the extended keys (the hotkey field's Ext flag)
};
VkKey VkForKeysym(std::uint32_t keysym);

// The Windows key code of a typed key, from the keysym the key event carries, the keysym
// on the key's first level and its key code: the keypad follows NumLock (Num 1 or End,
// as on Windows), every other key is named by its unshifted sign (Shift+1 is the key 1),
// and a letter of a non-Latin layout by the Latin letter in its US position.
VkKey VkForKeyEvent(std::uint32_t eventKeysym, std::uint32_t unshiftedKeysym, unsigned keycode);

// The name of a key as the hotkey field shows it ("A", "F2", "Page Up"). A key code
// that both an extended key and a keypad key report is named after the one the Ext
// flag tells (VK_HOME: "Home" with it, "Num 7" without). Unknown key codes are shown in
// hexadecimal.
std::string VkName(std::uint8_t vk, bool extended);

// The X key code (evdev numbering) of a letter's or digit's key in its US-layout
// position, for a layout that lacks the Latin sign; 0 for other keys.
unsigned UsPositionKeycode(std::uint8_t vk);

// What a hotkey field shows for a control word (key code in the low byte, Shift 1,
// Ctrl 2, Alt 4, Ext 8 in the high byte): "Ctrl + Alt + A"; a word with modifiers and
// no key ends in "+ "; the word 0 shows the empty text given.
std::string HotKeyText(std::uint16_t word, const std::string& emptyText);

}  // namespace vostrel::common
