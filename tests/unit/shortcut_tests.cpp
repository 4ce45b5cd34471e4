// The hotkey field's held values, what reaches the control and when, and the modifier
// check boxes.
#include <gtest/gtest.h>

#include "fakes.h"

namespace vostrel::testing {
namespace {

using Calls = std::vector<std::string>;

struct GiveCase {
    TShortCut given;
    std::uint16_t word;      // sent to the control
    std::uint16_t heldKey;
    THKModifiers heldSet;
    TShortCut readBack;      // the next read of that word
};

void PrintTo(const GiveCase& c, std::ostream* out) { *out << Hex(c.given); }

class GiveHotKey : public ::testing::TestWithParam<GiveCase> {};

TEST_P(GiveHotKey, SendsTheWordOnlyAndReadsBack) {
    const GiveCase c = GetParam();
    CallLog log;
    FakeHotKeyControl control(log, 1);
    THotKeyField field(control);

    field.SetHotKey(c.given);
    EXPECT_EQ(log.calls, Calls{"HotKey1.SetHotKey(" + Hex(c.word) + ")"});  // no rules
    EXPECT_EQ(field.HeldKey(), c.heldKey);
    EXPECT_EQ(field.HeldModifiers(), c.heldSet);
    EXPECT_EQ(field.GetHotKey(), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Values, GiveHotKey, ::testing::Values(
    GiveCase{0x0041, 0x0041, 0x41, 0, 0x0041},                        // A, a field's initial content
    GiveCase{0x0071, 0x0071, 0x71, 0, 0x0071},                        // F2
    GiveCase{0x4031, 0x0231, 0x31, hkCtrl, 0x4031},                   // Ctrl+1
    GiveCase{0x8031, 0x0431, 0x31, hkAlt, 0x8031},                    // Alt+1
    GiveCase{0xA041, 0x0541, 0x41, hkShift | hkAlt, 0xA041},          // Shift+Alt+A
    GiveCase{0x0000, 0x0000, 0x00, 0, 0x0000},                        // none
    GiveCase{0x0171, 0x0071, 0x171, 0, 0x0071},                       // bits 8-12 ignored
    GiveCase{0x8000, 0x0400, 0x00, hkAlt, 0x8000},                    // a modifier without a key
    GiveCase{0xFFFF, 0x07FF, 0x1FFF, hkShift | hkCtrl | hkAlt, 0xE0FF}),
    [](const auto& param) { return "given_" + Hex(param.param.given); });

TEST(HotKeyField, ReadDropsExtAndTheHeldValuesFollowTheControl) {
    CallLog log;
    FakeHotKeyControl control(log, 2);
    THotKeyField field(control);
    control.Type(0x0A71);  // Ctrl + Ext with F2

    EXPECT_EQ(field.GetHotKey(), 0x4071);
    EXPECT_EQ(field.HeldKey(), 0x71);
    EXPECT_EQ(field.HeldModifiers(), hkCtrl | hkExt);  // Ext is held, only the value drops it

    log.Clear();
    field.SetHotKey(0x4071);
    EXPECT_EQ(log.calls, Calls{"HotKey2.SetHotKey(0x0271)"});
}

TEST(HotKeyField, CreationSendsRulesThenTheInitialWord) {
    CallLog log;
    FakeHotKeyControl control(log, 3);
    THotKeyField field(control);
    field.ControlCreated();
    EXPECT_EQ(log.calls, (Calls{"HotKey3.SetRules(3,0)", "HotKey3.SetHotKey(0x0041)"}));
    EXPECT_EQ(field.GetHotKey(), 0x41);  // an untouched field reads as A, not 0
}

TEST(HotKeyField, SettingTheHeldSetAgainSendsNothing) {
    CallLog log;
    FakeHotKeyControl control(log, 1);
    THotKeyField field(control);
    field.SetModifiers(0);
    EXPECT_TRUE(log.calls.empty());

    field.SetModifiers(hkCtrl);
    EXPECT_EQ(log.calls, (Calls{"HotKey1.SetRules(3,2)", "HotKey1.SetHotKey(0x0241)"}));
    log.Clear();
    field.SetModifiers(hkCtrl);
    EXPECT_TRUE(log.calls.empty());
}

TEST(HotKeyField, GivingAHotKeyKeepsTheRulesOfTheLastSetOperation) {
    CallLog log;
    FakeHotKeyControl control(log, 1);
    THotKeyField field(control);
    field.SetModifiers(hkAlt);
    field.SetHotKey(0x0071);
    EXPECT_EQ(control.rulesModifiers, hkAlt);
    EXPECT_EQ(field.HeldModifiers(), 0);
}

// ---- the modifier check boxes, on the whole window ---------------------------------------

class CheckBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        d.Create();
        d.log.Clear();
    }
    void Click(int box) {
        d.window.checks[static_cast<std::size_t>(box - 1)] = !d.window.checks[static_cast<std::size_t>(box - 1)];
        switch (box) {
        case 1: d.Run([&] { d.form.CheckBox1Click(); }); break;
        case 2: d.Run([&] { d.form.CheckBox2Click(); }); break;
        case 3: d.Run([&] { d.form.CheckBox3Click(); }); break;
        default: d.Run([&] { d.form.CheckBox4Click(); }); break;
        }
    }
    std::uint16_t Shown(int slot) { return d.window.controls[static_cast<std::size_t>(slot - 1)]->word; }
    FakeHotKeyControl& Control(int slot) { return *d.window.controls[static_cast<std::size_t>(slot - 1)]; }
    static Calls AllFields(std::uint16_t rules, std::uint16_t word) {
        Calls calls;
        for (int slot = 1; slot <= 5; ++slot) {
            calls.push_back("HotKey" + std::to_string(slot) + ".SetRules(3," + std::to_string(rules) + ")");
            calls.push_back("HotKey" + std::to_string(slot) + ".SetHotKey(" + Hex(word) + ")");
        }
        return calls;
    }
    Desktop d;
};

TEST_F(CheckBoxes, TickingShowsTheHeldKeyWithTheNewSetReplacingATypedKey) {
    Control(1).Type(0x0071);  // the user typed F2 into HotKey1
    Click(1);                 // Ctrl
    EXPECT_EQ(d.log.calls, AllFields(hkCtrl, 0x0241));  // Ctrl+A everywhere, HotKey1 included
}

TEST_F(CheckBoxes, TickingFirstPutsTheSetWithAKeyTypedAlone) {
    Click(1);
    EXPECT_EQ(Control(1).rulesModifiers, hkCtrl);  // the control now completes F2 alone as Ctrl+F2
}

TEST_F(CheckBoxes, UntickingEmptiesEveryFieldsSetAndTheOtherBoxesKeepTheirState) {
    Click(1);  // Ctrl
    Click(3);  // Alt
    for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ(Shown(slot), 0x0641);
    d.log.Clear();
    Click(3);  // Alt off: Ctrl goes too, although its box stays ticked
    EXPECT_EQ(d.log.calls, AllFields(0, 0x0041));
    EXPECT_TRUE(d.window.checks[0]);

    Control(2).Type(0x0072);
    d.log.Clear();
    Click(1);  // every held set is already empty: nothing at all happens
    EXPECT_TRUE(d.log.calls.empty());
    EXPECT_EQ(Shown(2), 0x0072);
}

TEST_F(CheckBoxes, AFieldWhoseSetDoesNotChangeGetsNothing) {
    Desktop loaded;
    loaded.WithSettingsFile({{u"热键1", u"16497"}, {u"热键2", u"113"}});  // Ctrl+F2, F2
    loaded.Create();
    loaded.log.Clear();
    loaded.window.checks[0] = true;
    loaded.Run([&] { loaded.form.CheckBox1Click(); });
    EXPECT_TRUE(loaded.log.Only({"HotKey1."}).empty());
    EXPECT_EQ(loaded.log.Only({"HotKey2."}), (Calls{"HotKey2.SetRules(3,2)", "HotKey2.SetHotKey(0x0271)"}));
}

TEST_F(CheckBoxes, AModifierWithoutAKeyReadsAsTheModifierBitAlone) {
    Control(4).Type(0x0000);
    (void)d.form.HotKey(4).GetHotKey();  // held key 0, empty set
    Click(3);                            // Alt
    EXPECT_EQ(d.form.HotKey(4).GetHotKey(), 0x8000);
}

TEST_F(CheckBoxes, ExtChangesTheDisplayButNeitherTheSavedNorTheRegisteredValue) {
    Click(4);  // EXT
    EXPECT_EQ(Shown(1), 0x0841);
    d.log.Clear();
    d.Run([&] { d.form.Button_SaveClick(); });
    EXPECT_EQ(d.log.Only({"RegisterHotKey(49152"}), Calls{"RegisterHotKey(49152,0,0x0041)"});
    EXPECT_EQ(d.profile.Raw(u"热键1"), Text(u"65"));
}

}  // namespace
}  // namespace vostrel::testing
