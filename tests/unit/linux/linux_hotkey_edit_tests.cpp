// The hotkey field widget of the Linux program: typed keys, the rules for invalid
// combinations, the word it reports and the text it shows. Runs on Qt's offscreen
// platform with key events as the X platform delivers them (X key code, keysym).
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cctype>
#include <string>
#include <QKeyEvent>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "linux/program/hotkey_edit.h"
#include "linux/common/keymap.h"

namespace vostrel::program {
namespace {

// A US keyboard's first-level keysyms for the keys the cases use.
const std::map<unsigned, std::uint32_t> kUnshifted = {
    {10, XK_1}, {38, XK_a}, {55, XK_v}, {68, XK_F2}, {69, XK_F3}, {79, XK_KP_Home}, {110, XK_Home},
    {22, XK_BackSpace}, {50, XK_Shift_L}, {37, XK_Control_L}, {64, XK_Alt_L}, {200, XF86XK_Launch5}};

// Passed to the field as its key translation. It adds the keysym the key gives without modifiers,
// found by keycode: for keycode 10 typed as XK_exclam it passes XK_1 as well. A keycode missing
// from kUnshifted passes 0, so a new test key needs an entry there.
common::VkKey Translate(std::uint32_t keysym, std::uint32_t keycode) {
    const auto found = kUnshifted.find(keycode);
    return common::VkForKeyEvent(keysym, found == kUnshifted.end() ? 0 : found->second, keycode);
}

struct Key {
    int qtKey;
    unsigned keycode;
    std::uint32_t keysym;
};

const Key kF2{Qt::Key_F2, 68, XK_F2};
const Key kF3{Qt::Key_F3, 69, XK_F3};
const Key kA{Qt::Key_A, 38, XK_a};
const Key kShiftedA{Qt::Key_A, 38, XK_A};
const Key kExclam{Qt::Key_Exclam, 10, XK_exclam};
const Key kHome{Qt::Key_Home, 110, XK_Home};
// Has the same Qt key as kHome. Only the keycode and keysym tell the two apart, and the Ext bit of
// the word depends on that.
const Key kKeypadHome{Qt::Key_Home, 79, XK_KP_Home};
const Key kBackspace{Qt::Key_Backspace, 22, XK_BackSpace};
const Key kShift{Qt::Key_Shift, 50, XK_Shift_L};
const Key kCtrl{Qt::Key_Control, 37, XK_Control_L};
const Key kAlt{Qt::Key_Alt, 64, XK_Alt_L};
const Key kUnknown{Qt::Key_Launch5, 200, 0x1008FF45};

class HotKeyEditTest : public ::testing::Test {
protected:
    // A widget needs a QApplication first, and this runs before a fixture builds field_. Two
    // suites share it in one process, hence the check for an existing instance.
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            // Qt reads this variable while QApplication is constructed, so setting it later would
            // have no effect.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // QApplication keeps references to argc and argv, so they must outlive this call.
            static int argc = 1;
            static char name[] = "linux_hotkey_edit_tests";
            static char* argv[] = {name, nullptr};
            // Never destroyed: Qt's own statics may be gone by the time a static would be.
            new QApplication(argc, argv);
        }
    }

    // sendEvent returns after the field has handled the event, so a test can read the field at
    // once. For a modifier key the caller includes that key's own bit in modifiers.
    void Press(const Key& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key.qtKey, modifiers, key.keycode, key.keysym, 0);
        QCoreApplication::sendEvent(&field_, &event);
    }
    void Release(const Key& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyRelease, key.qtKey, modifiers, key.keycode, key.keysym, 0);
        QCoreApplication::sendEvent(&field_, &event);
    }
    std::string Shown() const { return field_.text().toStdString(); }

    HotKeyEdit field_{Translate, nullptr};
};

// The word holds the Windows key code in its low byte and the modifiers in its high byte: Shift 1,
// Ctrl 2, Alt 4, Ext 8. So 0x0A24 is Ctrl and Ext (2 + 8) with key 0x24.
struct TypeCase {
    const char* what;
    std::uint16_t invalid;   // the rules
    // What replaces an invalid combination's modifiers, in the bits of the word's high byte. Shift
    // + F2 under 4 becomes 0x0471: Shift is dropped, not joined with Alt.
    std::uint16_t ruleModifiers;
    Qt::KeyboardModifiers held;
    Key key;
    std::uint16_t word;
    const char* shown;
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.what; }

class TypedCombination : public HotKeyEditTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypedCombination, GivesTheWordAndShowsIt) {
    const TypeCase c = GetParam();
    field_.SetRules(c.invalid, c.ruleModifiers);
    Press(c.key, c.held);
    Release(c.key, c.held);
    EXPECT_EQ(field_.GetHotKey(), c.word) << c.what;
    EXPECT_EQ(Shown(), c.shown) << c.what;
}

constexpr std::uint16_t kNoneOrShift = 0x0003;  // HKCOMB_NONE | HKCOMB_S, the program's rules

INSTANTIATE_TEST_SUITE_P(Keys, TypedCombination, ::testing::Values(
    TypeCase{"a key alone takes the rules' empty set", kNoneOrShift, 0, Qt::NoModifier, kF2, 0x0071, "F2"},
    TypeCase{"a key alone takes the rules' Ctrl", kNoneOrShift, 2, Qt::NoModifier, kF2, 0x0271, "Ctrl + F2"},
    TypeCase{"Shift alone is replaced too", kNoneOrShift, 4, Qt::ShiftModifier, kF2, 0x0471, "Alt + F2"},
    TypeCase{"Shift alone allowed without that rule", 0x0001, 0, Qt::ShiftModifier, kF2, 0x0171, "Shift + F2"},
    TypeCase{"valid combinations stay", kNoneOrShift, 4, Qt::ControlModifier | Qt::AltModifier, kA, 0x0641,
             "Ctrl + Alt + A"},
    TypeCase{"shifted letters are the letter's key", kNoneOrShift, 0, Qt::ShiftModifier | Qt::AltModifier,
             kShiftedA, 0x0541, "Shift + Alt + A"},
    TypeCase{"shifted digits are the digit's key", kNoneOrShift, 0, Qt::ControlModifier | Qt::ShiftModifier,
             kExclam, 0x0331, "Ctrl + Shift + 1"},
    TypeCase{"an extended key carries Ext", kNoneOrShift, 2, Qt::NoModifier, kHome, 0x0A24, "Ctrl + Home"},
    TypeCase{"the keypad's Home does not", kNoneOrShift, 0, Qt::NoModifier, kKeypadHome, 0x0024, "Num 7"},
    TypeCase{"rules with Ext give it to every key", kNoneOrShift, 8 | 2, Qt::NoModifier, kF3, 0x0A72,
             "Ctrl + F3"}),
    [](const auto& entry) {
        std::string name;
        for (const char* c = entry.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(HotKeyEditTest, WordsGivenAreShownAndReadBackUnchanged) {
    for (const std::uint16_t word : {std::uint16_t{0x0041}, std::uint16_t{0x0A71}, std::uint16_t{0x0400}, std::uint16_t{0}}) {
        field_.SetHotKey(word);
        EXPECT_EQ(field_.GetHotKey(), word);
        EXPECT_EQ(Shown(), common::HotKeyText(word, "无"));
    }
}

// Pressing a modifier drops the key set before: F2 is gone once Ctrl goes down. 0x0600 is Ctrl 2
// plus Alt 4 over key code 0, a word without a key, and it lasts only while the modifiers are
// held.
TEST_F(HotKeyEditTest, ModifiersAloneShowWhileHeldAndLeaveTheFieldEmpty) {
    field_.SetHotKey(0x0071);
    Press(kCtrl, Qt::ControlModifier);
    EXPECT_EQ(Shown(), "Ctrl + ");
    Press(kAlt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Shown(), "Ctrl + Alt + ");
    EXPECT_EQ(field_.GetHotKey(), 0x0600);
    // The release event still carries Alt in its modifiers, as X reports the state before the
    // event. The field has to take the released key's own modifier out to show only Ctrl.
    Release(kAlt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Shown(), "Ctrl + ");
    Release(kCtrl, Qt::ControlModifier);
    EXPECT_EQ(Shown(), "无");
    EXPECT_EQ(field_.GetHotKey(), 0);
}

// Once F2 has completed the combination, letting go of Ctrl and Shift must not empty the field as
// it does after modifiers alone. 0x0371 is Shift 1 plus Ctrl 2 over key 0x71.
TEST_F(HotKeyEditTest, ACompletedCombinationStaysWhenItsModifiersAreReleased) {
    Press(kShift, Qt::ShiftModifier);
    Press(kCtrl, Qt::ShiftModifier | Qt::ControlModifier);
    Press(kF2, Qt::ShiftModifier | Qt::ControlModifier);
    Release(kF2, Qt::ShiftModifier | Qt::ControlModifier);
    Release(kCtrl, Qt::ShiftModifier | Qt::ControlModifier);
    Release(kShift, Qt::ShiftModifier);
    EXPECT_EQ(field_.GetHotKey(), 0x0371);
    EXPECT_EQ(Shown(), "Ctrl + Shift + F2");
}

TEST_F(HotKeyEditTest, BackspaceEmptiesAndUnknownKeysChangeNothing) {
    field_.SetHotKey(0x0241);
    Press(kUnknown);
    EXPECT_EQ(field_.GetHotKey(), 0x0241);
    // Backspace empties the field only when typed without modifiers. With Ctrl it is stored as its
    // own key code 0x08, which replaces the earlier 0x0241.
    Press(kBackspace, Qt::ControlModifier);
    EXPECT_EQ(field_.GetHotKey(), 0x0208) << "with a modifier it is a key like any other";
    Press(kBackspace);
    EXPECT_EQ(field_.GetHotKey(), 0);
    EXPECT_EQ(Shown(), "无");
}

}  // namespace
}  // namespace vostrel::program
