/*
 * Records a typed key combination as one word and shows it as text. Key presses are not passed on
 * to QLineEdit; the handlers change word_ and then call Show, which rewrites the text from it. A
 * modifier press starts a provisional word without a key code, marked by typing_; a translated key
 * completes it under the rules from SetRules, and releases shrink a provisional word back to 0.
 */
#include "linux/program/hotkey_edit.h"

#include "core/shortcut.h"

#include <QKeyEvent>

namespace vostrel::program {

namespace {

// The control word's modifier set: the hotkey field's own flags.
constexpr std::uint16_t kShift = hkShift;
constexpr std::uint16_t kCtrl = hkCtrl;
constexpr std::uint16_t kAlt = hkAlt;
constexpr std::uint16_t kExt = hkExt;

std::uint16_t ModifierOfKey(int key) {
    switch (key) {
    case Qt::Key_Shift: return kShift;
    case Qt::Key_Control: return kCtrl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return kAlt;
    default: return 0;
    }
}

// Meta, Super and Hyper have no bit in the word but still count as modifiers, so they are not
// translated as keys that complete a combination.
bool IsModifierKey(int key) {
    return ModifierOfKey(key) != 0 || key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
           key == Qt::Key_Hyper_L || key == Qt::Key_Hyper_R;
}

std::uint16_t HeldModifiers(Qt::KeyboardModifiers modifiers) {
    std::uint16_t held = 0;
    if (modifiers & Qt::ShiftModifier) held |= kShift;
    if (modifiers & Qt::ControlModifier) held |= kCtrl;
    if (modifiers & Qt::AltModifier) held |= kAlt;
    return held;
}

}  // namespace

HotKeyEdit::HotKeyEdit(KeyTranslator translate, QWidget* parent) : QLineEdit(parent), translate_(std::move(translate)) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    setDragEnabled(false);
    Show();
}

std::uint16_t HotKeyEdit::ApplyRules(std::uint16_t typed, std::uint16_t invalidCombinations, std::uint16_t ruleModifiers) {
    // The control's combination flags (none 1, S 2, C 4, A 8, SC 16, SA 32, CA 64,
    // SCA 128), indexed by the set Shift 1 + Ctrl 2 + Alt 4.
    static constexpr std::uint16_t kFlagOfSet[8] = {0x01, 0x02, 0x04, 0x10, 0x08, 0x20, 0x40, 0x80};
    // The flags do not follow the index in order: Alt is set 4 and gives 0x08, Shift + Ctrl is set
    // 3 and gives 0x10. The mask keeps the index below 8.
    const std::uint16_t flag = kFlagOfSet[typed & (kShift | kCtrl | kAlt)];
    return (invalidCombinations & flag) ? ruleModifiers : typed;
}

void HotKeyEdit::SetRules(std::uint16_t invalidCombinations, std::uint16_t modifiers) {
    invalid_ = invalidCombinations;
    ruleModifiers_ = modifiers;
}

void HotKeyEdit::SetHotKey(std::uint16_t word) {
    word_ = word;
    // Otherwise releasing a modifier still held from before would overwrite the new word.
    typing_ = false;
    Show();
}

std::uint16_t HotKeyEdit::GetHotKey() { return word_; }

void HotKeyEdit::Show() {
    setText(QString::fromStdString(common::HotKeyText(word_, "无")));
    setCursorPosition(static_cast<int>(text().size()));
}

bool HotKeyEdit::event(QEvent* event) {
    // Every key is the field's own while it has the focus: no shortcut takes it.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    std::uint16_t held = HeldModifiers(event->modifiers());
    if (IsModifierKey(key)) {
        // The event's modifiers may not yet include the key that is going down.
        held |= ModifierOfKey(key);
        // After Ctrl + A is complete, a repeat from the still held Ctrl must not wipe it; typing_
        // is false by then, so the repeat is ignored.
        if (!event->isAutoRepeat() || typing_) {
            typing_ = true;
            word_ = static_cast<std::uint16_t>(held << 8);
            Show();
        }
        return;
    }
    if (key == Qt::Key_Backspace && held == 0) {
        typing_ = false;
        word_ = 0;
        Show();
        return;
    }
    const common::VkKey typed = translate_ ? translate_(event->nativeVirtualKey(), event->nativeScanCode()) : common::VkKey{};
    // A key without a Windows code changes nothing: held modifiers stay provisional.
    if (typed.vk == 0) return;
    std::uint16_t modifiers = ApplyRules(held, invalid_, ruleModifiers_);
    // Added after the rules, which may replace the whole modifier set and would lose it.
    if (typed.extended) modifiers |= kExt;
    typing_ = false;
    // Ctrl + Alt + A: key code 0x41 and modifiers 2 + 4 = 6 give 0x0641.
    word_ = static_cast<std::uint16_t>(typed.vk | (modifiers << 8));
    Show();
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event) {
    // Once a key has completed the word, releases leave it alone.
    if (!typing_ || event->isAutoRepeat()) return;
    // The released key may still be in the event's modifiers, so it is masked out: Shift + Ctrl
    // (3) without Shift leaves 2, the word 0x0200.
    const std::uint16_t remaining =
        static_cast<std::uint16_t>(HeldModifiers(event->modifiers()) & ~ModifierOfKey(event->key()));
    word_ = static_cast<std::uint16_t>(remaining << 8);
    if (remaining == 0) typing_ = false;
    Show();
}

void HotKeyEdit::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

void HotKeyEdit::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }

}  // namespace vostrel::program
