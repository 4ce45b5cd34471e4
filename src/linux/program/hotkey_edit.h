// A hotkey field of our own that behaves like the Windows hotkey-entry control: its
// content is one word (Windows key code in the low byte; Shift 1, Ctrl 2, Alt 4, Ext 8
// in the high byte), it takes rules for invalid combinations, and it shows its word as
// "Ctrl + Alt + A".
//
// Typing: modifiers held alone show as "Ctrl + " and leave the field empty ("无") when
// released without a key; a key typed with them completes the combination. A key typed
// in an invalid combination (by default none, or Shift alone) takes the modifiers the
// rules give. Backspace alone empties the field; Tab and Shift+Tab move the focus.
#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>

#include "linux/common/keymap.h"
#include "core/system.h"

namespace vostrel::program {

class HotKeyEdit : public QLineEdit, public IHotKeyControl {
public:
    // Finds the Windows key code of a typed key from the keysym its event carries and
    // its X key code.
    using KeyTranslator = std::function<common::VkKey(std::uint32_t keysym, std::uint32_t keycode)>;

    HotKeyEdit(KeyTranslator translate, QWidget* parent);

    void SetRules(std::uint16_t invalidCombinations, std::uint16_t modifiers) override;
    void SetHotKey(std::uint16_t word) override;
    std::uint16_t GetHotKey() override;

    // The modifiers a key typed with the given ones takes under the rules.
    static std::uint16_t ApplyRules(std::uint16_t typed, std::uint16_t invalidCombinations, std::uint16_t ruleModifiers);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Show();

    KeyTranslator translate_;
    std::uint16_t word_ = 0;
    std::uint16_t invalid_ = 0;
    std::uint16_t ruleModifiers_ = 0;
    bool typing_ = false;  // modifiers are held and no key has completed them yet
};

}  // namespace vostrel::program
