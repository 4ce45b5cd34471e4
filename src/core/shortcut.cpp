/*
 * Translates hotkeys between the 16-bit shortcut value, the hotkey service's flags and the
 * control's word. THotKeyField updates its held key and modifiers first and then sends the word
 * built from them; GetHotKey goes the other way and refreshes the held values from the control.
 */
#include "core/shortcut.h"

namespace vostrel {

bool IsOwnPasteKeystroke(TShortCut value) {
    return value == (scCtrl | kVkV) || value == (scCtrl | scShift | kVkV);
}

std::uint32_t HotKeyServiceModifiers(TShortCut value) {
    std::uint32_t modifiers = 0;
    if (value & scAlt) modifiers |= kModAlt;
    if (value & scCtrl) modifiers |= kModControl;
    if (value & scShift) modifiers |= kModShift;
    return modifiers;
}

std::uint16_t THotKeyField::Word() const {
    // Ctrl+V gives 0x0256. The mask matters because SetHotKey may hold key bits above the low
    // byte, which would mix with the modifiers.
    return static_cast<std::uint16_t>((heldKey_ & kWordKeyMask) | (heldModifiers_ << kWordModifierShift));
}

void THotKeyField::SendRules() { control_->SetRules(kHkcombNone | kHkcombS, heldModifiers_); }

void THotKeyField::ControlCreated() {
    SendRules();
    control_->SetHotKey(Word());
}

void THotKeyField::SetModifiers(THKModifiers modifiers) {
    if (modifiers == heldModifiers_) return;
    heldModifiers_ = modifiers;
    SendRules();
    control_->SetHotKey(Word());
}

void THotKeyField::SetHotKey(TShortCut value) {
    heldKey_ = value & kShortCutHeldMask;
    THKModifiers modifiers = 0;
    if (value & scShift) modifiers |= hkShift;
    if (value & scCtrl) modifiers |= hkCtrl;
    if (value & scAlt) modifiers |= hkAlt;
    heldModifiers_ = modifiers;
    control_->SetHotKey(Word());
}

TShortCut THotKeyField::GetHotKey() {
    const std::uint16_t word = control_->GetHotKey();
    heldKey_ = word & kWordKeyMask;
    // hkExt is held too, though the returned value has no bit for it.
    heldModifiers_ = static_cast<THKModifiers>((word >> kWordModifierShift) & kHotKeyModifierMask);
    TShortCut value = heldKey_;
    if (heldModifiers_ & hkShift) value |= scShift;
    if (heldModifiers_ & hkCtrl) value |= scCtrl;
    if (heldModifiers_ & hkAlt) value |= scAlt;
    return value;
}

}  // namespace vostrel
