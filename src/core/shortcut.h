// Slots, shortcut values and the hotkey field's model.
#pragma once

#include <cstdint>

#include "core/system.h"

namespace vostrel {

inline constexpr int kSlotCount = 5;

// The 16-bit hotkey value: key code in bits 0-7, Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
// 0 means no hotkey.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut kShortCutKeyMask = 0x00FF;   // the key code
inline constexpr TShortCut kShortCutHeldMask = 0x1FFF;  // what a field holds of a value given to it

// The modifier set a hotkey field shows with its key (the control's flag bits).
using THKModifiers = std::uint8_t;
inline constexpr THKModifiers hkShift = 1;
inline constexpr THKModifiers hkCtrl = 2;
inline constexpr THKModifiers hkAlt = 4;
inline constexpr THKModifiers hkExt = 8;
inline constexpr THKModifiers kHotKeyModifierMask = hkShift | hkCtrl | hkAlt | hkExt;

// The hotkey control's word: the key code in the low byte, the modifier set in the high one.
inline constexpr unsigned kWordModifierShift = 8;
inline constexpr std::uint16_t kWordKeyMask = 0x00FF;

// The paste keystroke the program sends, Ctrl+V, also as it arrives while the user still
// holds Shift from another slot's hotkey (Ctrl+Shift+V): a hotkey on either would be
// triggered by the program's own paste.
bool IsOwnPasteKeystroke(TShortCut value);

// The modifier flags of the hotkey service for a shortcut value.
std::uint32_t HotKeyServiceModifiers(TShortCut value);

// One hotkey field: the system control plus the key code and modifier set that the
// field holds beside it (they can differ from what the control shows).
class THotKeyField {
public:
    explicit THotKeyField(IHotKeyControl& control) : control_(&control) {}

    // The control's window has just been created: rules, then the held word.
    void ControlCreated();
    // Sets the modifier set; a set equal to the held one changes nothing at all.
    void SetModifiers(THKModifiers modifiers);
    // Gives the field a hotkey; the rules stay as they are.
    void SetHotKey(TShortCut value);
    // Reads the control's word; the held values follow it.
    TShortCut GetHotKey();

    std::uint16_t HeldKey() const { return heldKey_; }
    THKModifiers HeldModifiers() const { return heldModifiers_; }

private:
    std::uint16_t Word() const;
    void SendRules();

    IHotKeyControl* control_;
    std::uint16_t heldKey_ = 0x41;  // the key A
    THKModifiers heldModifiers_ = 0;
};

}  // namespace vostrel
