// The window's handlers: creation, the save action, release, destruction, the tray and
// the web links, in the order of their system calls.
#include <gtest/gtest.h>

#include "expected_tables.h"
#include "fakes.h"

namespace vostrel::testing {
namespace {

using Calls = std::vector<std::string>;

// The program file of FakeModule with its last part replaced by config.ini, in narrow characters
// because the log holds std::string. It must change together with the default fileName and
// delimiters of that fake.
const std::string kPath = "C:\\Tools\\Vostrel\\config.ini";

// Builds the log of one save: all atoms, all unregistrations, then slot by slot, then the flush.
// The text of a slot is "number|text", so "113|中文" in slot 1 gives the writes 热键1=113 and 参数1=中文.
// A smaller writtenSlots shortens only the part that goes slot by slot; slots must hold at least
// that many entries, as the index is not checked.
Calls SaveCalls(const std::vector<std::pair<std::string, std::string>>& slots,  // register args, text
                std::size_t writtenSlots = 5) {
    Calls calls;
    // The fake hands out atoms from 0xC000 = 49152, so on a fresh table My1 to My5 become 49152 to
    // 49156. The identifiers below rest on this order and on nobody having added another name
    // first.
    for (int slot = 1; slot <= 5; ++slot) calls.push_back("GlobalAddAtom(My" + std::to_string(slot) + ")");
    // Every old registration goes before the first new one. A combination has one owner at most,
    // so a key that moves from slot 2 to slot 1 would be refused if slot 2 were released only on
    // its own turn.
    for (int slot = 0; slot < 5; ++slot) calls.push_back("UnregisterHotKey(" + std::to_string(49152 + slot) + ")");
    for (std::size_t i = 0; i < writtenSlots; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string id = std::to_string(49152 + i);
        calls.push_back("HotKey" + n + ".GetHotKey");
        // The call is in the log whether or not the system grants the key, so refused
        // registrations are expected here too.
        calls.push_back("RegisterHotKey(" + id + "," + slots[i].first + ")");
        calls.push_back("HotKey" + n + ".GetHotKey");
        // The split is at the first bar: what stands before it is the number, and a text may
        // itself hold further bars.
        calls.push_back("WritePrivateProfileString(配置,热键" + n + "=" + slots[i].second.substr(0, slots[i].second.find('|')) +
                        "," + kPath + ")");
        calls.push_back("WritePrivateProfileString(配置,参数" + n + "=" + slots[i].second.substr(slots[i].second.find('|') + 1) +
                        "," + kPath + ")");
    }
    // The write without section, key or value, which makes the profile service let go of the file.
    // It comes last, after the writes of all slots.
    calls.push_back("WritePrivateProfileString(flush," + kPath + ")");
    return calls;
}

// Compares the whole log, so the absence of atom, hotkey and profile calls is checked as well:
// with no file, creation stops at the existence test and does not save.
TEST(FormCreate, FirstStartSetsCaptionsShowsTheTrayAndTouchesNoSettings) {
    Desktop d;
    d.Create();
    EXPECT_EQ(d.log.calls, (Calls{
        "HotKey1.SetRules(3,0)", "HotKey1.SetHotKey(0x0041)", "HotKey2.SetRules(3,0)", "HotKey2.SetHotKey(0x0041)",
        "HotKey3.SetRules(3,0)", "HotKey3.SetHotKey(0x0041)", "HotKey4.SetRules(3,0)", "HotKey4.SetHotKey(0x0041)",
        "HotKey5.SetRules(3,0)", "HotKey5.SetHotKey(0x0041)",
        "Form1.SetCaption(Vostrel" + ExpectedVersion() + ")", "TabSheet1.SetCaption(Vostrel)",
        "Tray.SetHint(Vostrel" + ExpectedVersion() + ")", "Tray.SetVisible(1)", "GetFileAttributes(" + kPath + ")"}));
    EXPECT_EQ(d.form.ProductName, u"Vostrel");
    EXPECT_EQ(d.form.ProductCode, u"ZEPHRAN");
    // Identifiers are given out by a save, not by creation; until then they are all zero, and a
    // release passes those zeros on.
    EXPECT_EQ(d.form.HotKeyIds, (std::array<std::int32_t, 5>{}));
}

// Each stored number has the key in its low byte and the modifiers in its top bits. 32817 is
// 0x8031, registered as modifier 1 with key 0x31; 16433 is 0x4031, modifier 2; 41025 is 0xA041,
// modifiers 1 + 4 = 5 with key 0x41. The hexadecimal 0x71 is accepted and written back as decimal
// 113. Slot 4 has no entry and becomes 0 with an empty text.
TEST(FormCreate, WithASettingsFileReadsHotKeysThenTextsThenSavesAsTheButtonDoes) {
    Desktop d;
    d.WithSettingsFile({{u"热键1", u"0x71"}, {u"参数1", u"中文"}, {u"热键2", u"32817"}, {u"参数2", u"\" two \""},
                        {u"热键3", u"16433"}, {u"热键5", u"41025"}, {u"参数5", u"\"q\""}});
    d.Create();
    Calls reads;
    // All five keys are read before the first text, unlike the writing order, which pairs key and
    // text per slot.
    for (const char* key : {"热键1", "热键2", "热键3", "热键4", "热键5", "参数1", "参数2", "参数3", "参数4", "参数5"})
        reads.push_back("GetPrivateProfileString(配置," + std::string(key) + ",2048," + kPath + ")");
    EXPECT_EQ(d.log.Only({"GetPrivateProfileString"}), reads);

    // Quotes go back only where they are needed: " two " would lose its outer spaces at the next
    // read without them, while q is written bare although the file had it in quotes.
    Calls expected = {"WritePrivateProfileString(flush," + kPath + ")"};  // the read's file released
    const Calls save = SaveCalls({{"0,0x0071", "113|中文"}, {"1,0x0031", "32817|\" two \""},
                                  {"2,0x0031", "16433|"}, {"0,0x0000", "0|"}, {"5,0x0041", "41025|q"}});
    expected.insert(expected.end(), save.begin(), save.end());
    // Everything from the first flush to the end is compared, so nothing may follow the save. If
    // there were no flush, the range would be empty and the comparison would fail.
    const auto firstFlush = std::find(d.log.calls.begin(), d.log.calls.end(), expected.front());
    EXPECT_EQ(Calls(firstFlush, d.log.calls.end()), expected);
    EXPECT_EQ(d.window.edits[1], u" two ");
    EXPECT_TRUE(d.errors.shown.empty());
}

// All five fields still show key A (0x0041, decimal 65). Slot 1 gets it; the other four ask for
// the same combination and are refused, yet their settings are written and no error is shown.
TEST(SaveAction, FirstSaveOfUntouchedFieldsGivesTheKeyAToSlotOneOnly) {
    Desktop d;
    d.Create();
    d.log.Clear();
    d.Run([&] { d.form.Button_SaveClick(); });
    EXPECT_EQ(d.log.calls, SaveCalls({{"0,0x0041", "65|Edit1"}, {"0,0x0041", "65|Edit2"}, {"0,0x0041", "65|Edit3"},
                                      {"0,0x0041", "65|Edit4"}, {"0,0x0041", "65|Edit5"}}));
    EXPECT_EQ(d.hotKeys.Owner(0, 0x41), 49152);
    EXPECT_EQ(d.hotKeys.registrations.size(), 1u);
    // The fake keeps entries in the order of their first write, so this also fixes the layout of a
    // newly made file.
    std::vector<Text> keys;
    for (const auto& line : d.profile.lines) keys.push_back(line.first);
    EXPECT_EQ(keys, (std::vector<Text>{u"热键1", u"参数1", u"热键2", u"参数2", u"热键3", u"参数3", u"热键4", u"参数4",
                                       u"热键5", u"参数5"}));
    // A slot keeps its identifier even when its key was refused: only 49152 owns a registration
    // here.
    EXPECT_EQ(d.form.HotKeyIds, (std::array<std::int32_t, 5>{49152, 49153, 49154, 49155, 49156}));
}

TEST(SaveAction, ARefusedWriteEndsTheActionAtThatWrite) {
    // The third write is 热键2: slot 1 is registered and written, slot 2 registered only.
    Desktop d;
    d.Create();
    // Slot 2 needs a key of its own. With the A it shows after creation it would be refused, and
    // the count of two registrations below could not be reached.
    d.window.controls[1]->Type(0x0071);
    // The first start wrote nothing, so counting begins with this save: 热键1, 参数1, then 热键2, which
    // is refused.
    d.profile.refuseFromWrite = 3;
    d.log.Clear();
    d.Run([&] { d.form.Button_SaveClick(); });

    Calls expected = SaveCalls({{"0,0x0041", "65|Edit1"}, {"0,0x0071", "113|Edit2"}}, 2);
    // Takes out only the write of 参数2, the last but one; the flush behind it stays, since the file
    // is released even after a refusal. The refused write of 热键2 stays too, as the attempt is
    // logged.
    expected.erase(expected.end() - 2);  // 参数2 is never written
    expected.push_back("ShowError(Vostrel|Unable to write to " + kPath + ".)");
    EXPECT_EQ(d.log.calls, expected);
    // The refusal does not take back what was registered before it. Slots 3 to 5 held no key, so
    // there is nothing to ask for again.
    EXPECT_EQ(d.hotKeys.registrations.size(), 2u);
}

TEST(SaveAction, ARefusedWriteLeavesTheLaterSlotsTheKeysTheyHeld) {
    // Every slot saved once with a key; then slots 2 and 4 are changed, and the next save's
    // third write (热键2) is refused. Slots 3 to 5 are neither registered anew nor written:
    // each asks again for the key it held, slot 4 its old F5 rather than the unsaved F8.
    Desktop d;
    d.Create();
    // Five different keys, F2 to F6 (0x71 to 0x75), so that every slot really holds a registration
    // before the second save.
    for (std::size_t i = 0; i < 5; ++i) d.window.controls[i]->Type(static_cast<std::uint16_t>(0x0071 + i));
    d.Run([&] { d.form.Button_SaveClick(); });
    d.window.controls[1]->Type(0x0076);  // F7
    d.window.controls[3]->Type(0x0077);  // F8
    // The counter has run on through the first save; without this reset the limit of 3 would
    // already be passed at the first write.
    d.profile.writes = 0;
    d.profile.refuseFromWrite = 3;
    d.log.Clear();
    d.Run([&] { d.form.Button_SaveClick(); });

    Calls expected = SaveCalls({{"0,0x0071", "113|Edit1"}, {"0,0x0076", "118|Edit2"}}, 2);
    // Both the write of 参数2 and the flush go, because the keys asked for again come between the
    // refused write and the flush.
    expected.erase(expected.end() - 2, expected.end());  // 参数2 is never written; the flush follows
    // No GetHotKey precedes these calls: the keys come from what the slots held, not from the
    // fields. Field 4 already shows F8 (0x77), but slot 4 asks for 0x74.
    for (const char* again : {"RegisterHotKey(49154,0,0x0073)", "RegisterHotKey(49155,0,0x0074)",
                              "RegisterHotKey(49156,0,0x0075)"})
        expected.push_back(again);
    expected.push_back("WritePrivateProfileString(flush," + kPath + ")");
    // The message appears after the held keys are back and the file is released, so an open error
    // box does not keep the later slots without their keys.
    expected.push_back("ShowError(Vostrel|Unable to write to " + kPath + ".)");
    EXPECT_EQ(d.log.calls, expected);
    // Slot 2 has its new F7 (0x76) although that was not saved, and its old F3 (0x72) is free:
    // registering comes before writing. F8 (0x77) belongs to nobody.
    const std::vector<std::pair<std::uint32_t, std::optional<std::int32_t>>> owners = {
        {0x71, 49152}, {0x72, std::nullopt}, {0x76, 49153}, {0x73, 49154},
        {0x74, 49155}, {0x77, std::nullopt}, {0x75, 49156}};
    for (const auto& [key, owner] : owners) EXPECT_EQ(d.hotKeys.Owner(0, key), owner) << Hex(key);
    EXPECT_EQ(d.hotKeys.registrations.size(), 5u);

    // Once the file takes the writes again, the next save gives slot 4 its F8; 重置 still
    // frees every key.
    d.profile.refuseFromWrite = 0;
    d.Run([&] { d.form.Button_SaveClick(); });
    EXPECT_EQ(d.hotKeys.Owner(0, 0x77), 49155);
    EXPECT_FALSE(d.hotKeys.Owner(0, 0x74).has_value());
    d.Run([&] { d.form.Button3Click(); });
    EXPECT_TRUE(d.hotKeys.registrations.empty());
}

// The save at creation fails at its first write, after slot 1 was registered. No slot held a key
// before, so F3 (114) of slot 2 is not registered at all.
TEST(SaveAction, AtStartUpARefusedWriteIsShownAndCreationGoesOn) {
    Desktop d;
    d.WithSettingsFile({{u"热键1", u"113"}, {u"参数1", u"one"}, {u"热键2", u"114"}, {u"参数2", u"two"}});
    d.profile.refuseFromWrite = 1;
    d.Create();
    EXPECT_EQ(d.errors.shown, std::vector<std::string>{"Unable to write to " + kPath + "."});
    EXPECT_EQ(d.hotKeys.registrations.size(), 1u);  // slot 1 only
    EXPECT_EQ(d.hotKeys.Owner(0, 0x71), 49152);
    // Reading is finished before the save begins, so a refused write cannot leave a field with its
    // initial text, here Edit2.
    EXPECT_EQ(d.window.edits[1], u"two");  // every field filled from the file
}

// One identifier can hold several combinations, so registering F3 under 49152 would not push out
// F2 by itself; the save has to unregister the identifier first.
TEST(SaveAction, SavingAgainReplacesAChangedKeyAndTheResetFreesEveryKey) {
    Desktop d;
    d.Create();
    d.window.controls[0]->Type(0x0071);  // F2
    d.Run([&] { d.form.Button_SaveClick(); });
    d.window.controls[0]->Type(0x0072);  // F3
    d.Run([&] { d.form.Button_SaveClick(); });

    EXPECT_FALSE(d.hotKeys.Owner(0, 0x71).has_value());  // F2 is no longer captured
    EXPECT_EQ(d.hotKeys.Owner(0, 0x72), 49152);
    d.Run([&] { d.form.Button3Click(); });
    EXPECT_TRUE(d.hotKeys.registrations.empty());
}

TEST(SaveAction, KeysThatMoveBetweenSlotsInOneSaveAreEachRegisteredForTheirNewSlot) {
    using Key = std::pair<std::uint32_t, std::uint32_t>;  // the hotkey service's modifiers, key
    struct Case {
        const char* name;
        // In these words the high byte holds the modifiers and the low byte the key: 0x0271 is
        // Ctrl with 0x71. The hotkey service takes the two apart, hence the separate type for the
        // result.
        std::array<std::uint16_t, 3> before, after;  // the words typed into slots 1 to 3
        std::array<Key, 3> registered;                // slots 1 to 3 after the second save
    };
    // In each case a slot asks for a key that a later slot held until this save. In the last case
    // the keys go round in a ring, so no order of releasing and registering slot by slot could
    // succeed; only releasing all of them first does.
    const std::vector<Case> cases = {
        {"two slots swap their keys", {0x0071, 0x0072, 0x0074}, {0x0072, 0x0071, 0x0074},
         {Key{0, 0x72}, Key{0, 0x71}, Key{0, 0x74}}},
        {"a key moves to an earlier slot, whose old key goes", {0x0071, 0x0072, 0x0074}, {0x0072, 0x0075, 0x0074},
         {Key{0, 0x72}, Key{0, 0x75}, Key{0, 0x74}}},
        {"three slots with Ctrl turn their keys round", {0x0271, 0x0272, 0x0273}, {0x0272, 0x0273, 0x0271},
         {Key{kModControl, 0x72}, Key{kModControl, 0x73}, Key{kModControl, 0x71}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        d.Create();
        for (std::size_t i = 0; i < 3; ++i) d.window.controls[i]->Type(c.before[i]);
        d.Run([&] { d.form.Button_SaveClick(); });
        for (std::size_t i = 0; i < 3; ++i) d.window.controls[i]->Type(c.after[i]);
        d.Run([&] { d.form.Button_SaveClick(); });
        // The identifier belongs to the slot and not to the key: after the swap, 0x72 answers with
        // 49152, where it was 49153 before.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(d.hotKeys.Owner(c.registered[i].first, c.registered[i].second),
                      static_cast<std::int32_t>(49152 + i)) << "slot " << i + 1;
        // Nothing else is held: old keys that no slot shows any more are free. (Slot 4
        // holds A; slot 5's A is refused.)
        EXPECT_EQ(d.hotKeys.registrations.size(), 4u);
    }
}

// The second save releases the key and asks for the very same one again. Slot 3 must own it
// afterwards under its unchanged identifier 49154.
TEST(SaveAction, AnUnchangedKeyGoesOnWorkingAfterAnotherSave) {
    Desktop d;
    d.Create();
    d.window.controls[2]->Type(0x0431);  // Alt+1
    d.Run([&] { d.form.Button_SaveClick(); });
    d.Run([&] { d.form.Button_SaveClick(); });
    EXPECT_EQ(d.hotKeys.Owner(kModAlt, 0x31), 49154);
}

TEST(SaveAction, APasteKeystrokeSlotIsLeftUnregisteredAndStillWritten) {
    // Ctrl+V, and Ctrl+Shift+V while Shift is still held: the program's own paste would
    // trigger such a slot again and again.
    Desktop d;
    // All five slots have key V (0x56) except slot 3. 16470 is 0x4056, Ctrl+V; 24662 is 0x6056,
    // Ctrl+Shift+V; 49238 is 0xC056, Ctrl+Alt+V; 8278 is 0x2056, Shift+V. Only the first two are
    // left unregistered.
    d.WithSettingsFile({{u"热键1", u"16470"}, {u"参数1", u"loop"}, {u"热键2", u"24662"}, {u"热键3", u"113"},
                        {u"参数3", u"F2"}, {u"热键4", u"49238"}, {u"热键5", u"8278"}});
    d.Create();
    // The long prefix lets through the writes of the keys but not those of the texts. The five
    // unregistrations still include the slots that get no key, so an earlier registration cannot
    // stay behind.
    EXPECT_EQ(d.log.Only({"RegisterHotKey", "UnregisterHotKey", "WritePrivateProfileString(配置,热键"}),
              (Calls{"UnregisterHotKey(49152)", "UnregisterHotKey(49153)", "UnregisterHotKey(49154)",
                     "UnregisterHotKey(49155)", "UnregisterHotKey(49156)",
                     "WritePrivateProfileString(配置,热键1=16470," + kPath + ")",
                     "WritePrivateProfileString(配置,热键2=24662," + kPath + ")",
                     "RegisterHotKey(49154,0,0x0071)",
                     "WritePrivateProfileString(配置,热键3=113," + kPath + ")",
                     "RegisterHotKey(49155,3,0x0056)",  // Ctrl+Alt+V is the user's
                     "WritePrivateProfileString(配置,热键4=49238," + kPath + ")",
                     "RegisterHotKey(49156,4,0x0056)",  // Shift+V too
                     "WritePrivateProfileString(配置,热键5=8278," + kPath + ")"}));
    // Leaving a slot unregistered is not an error to the user: no dialog appears.
    EXPECT_TRUE(d.errors.shown.empty());

    // Typed into a field and saved: the same. A slot that held a key before gives it up.
    d.window.controls[2]->Type(0x0256);  // Ctrl+V into slot 3, which held F2
    // F2 is freed by the unregistration at the start of the save, and Ctrl+V is then skipped, so
    // slot 3 ends with no key at all.
    d.Run([&] { d.form.Button_SaveClick(); });
    EXPECT_FALSE(d.hotKeys.Owner(0, 0x71).has_value());
    EXPECT_FALSE(d.hotKeys.Owner(kModControl, 0x56).has_value());
    EXPECT_TRUE(d.errors.shown.empty());
}

TEST(Release, GoesSlotBySlotAndGivesBackOnlyHeldReferences) {
    Desktop d;
    d.Create();
    d.log.Clear();
    d.Run([&] { d.form.Button3Click(); });  // before any save: nothing held
    // The identifiers are still zero and are passed on as they are. No atom is deleted, since no
    // reference was taken.
    EXPECT_EQ(d.log.calls, (Calls{"UnregisterHotKey(0)", "UnregisterHotKey(0)", "UnregisterHotKey(0)",
                                  "UnregisterHotKey(0)", "UnregisterHotKey(0)"}));

    d.Run([&] { d.form.Button_SaveClick(); });
    d.log.Clear();
    d.Run([&] { d.form.Button3Click(); });
    // Here each slot is finished before the next begins, unlike the save, which unregisters all
    // five in a row. Slots 2 to 5 were refused their A but did take an atom reference, so they
    // give one back.
    EXPECT_EQ(d.log.calls, (Calls{"UnregisterHotKey(49152)", "GlobalDeleteAtom(49152)", "UnregisterHotKey(49153)",
                                  "GlobalDeleteAtom(49153)", "UnregisterHotKey(49154)", "GlobalDeleteAtom(49154)",
                                  "UnregisterHotKey(49155)", "GlobalDeleteAtom(49155)", "UnregisterHotKey(49156)",
                                  "GlobalDeleteAtom(49156)"}));
    EXPECT_EQ(d.form.HotKeyIds[0], 49152);  // a release leaves the identifiers as they are
}

// The save raises My1 from one reference to two and the first reset brings it back to one. The two
// further resets and the destruction must take nothing more, or the atom would vanish for its
// other holder.
TEST(Release, AnotherProgramsReferenceToAnAtomSurvivesRepeatedResets) {
    Desktop d;
    d.atoms.GlobalAddAtom(u"My1");  // held by someone else
    d.Create();
    d.Run([&] { d.form.Button_SaveClick(); });
    for (int i = 0; i < 3; ++i) d.Run([&] { d.form.Button3Click(); });
    d.Run([&] { d.form.FormDestroy(); });
    // The fake finds the name in lower case although it was added as My1: atom names do not depend
    // on case.
    EXPECT_EQ(d.atoms.References("my1"), 1);
    EXPECT_EQ(d.atoms.References("my2"), 0);
}

TEST(Release, AnAtomThatCouldNotBeAddedIsNeverDeleted) {
    Desktop d;
    d.Create();
    // Creation adds no atom, so the switch takes effect from the first save on.
    d.atoms.full = true;
    d.Run([&] { d.form.Button_SaveClick(); });
    d.Run([&] { d.form.Button3Click(); });
    d.Run([&] { d.form.FormDestroy(); });
    EXPECT_TRUE(d.log.Only({"GlobalDeleteAtom"}).empty());
}

TEST(FormDestroy, ReleasesInSlotOrderAndGivesBackEveryReferenceLeft) {
    Desktop d;
    d.Create();
    // Each save adds a reference without giving back the last one, so every atom stands at three
    // when the window is destroyed.
    for (int i = 0; i < 3; ++i) d.Run([&] { d.form.Button_SaveClick(); });
    d.log.Clear();
    d.Run([&] { d.form.FormDestroy(); });
    const Calls unregisters = d.log.Only({"UnregisterHotKey"});
    EXPECT_EQ(unregisters, (Calls{"UnregisterHotKey(49152)", "UnregisterHotKey(49153)", "UnregisterHotKey(49154)",
                                  "UnregisterHotKey(49155)", "UnregisterHotKey(49156)"}));
    // The release gives back one reference of each atom; the end, the two left of each.
    Calls expected;
    // The release loop: each slot is unregistered and one of its three references given back.
    for (const char* id : {"49152", "49153", "49154", "49155", "49156"})
        expected.insert(expected.end(), {std::string("UnregisterHotKey(") + id + ")", std::string("GlobalDeleteAtom(") + id + ")"});
    // The two references left of each atom follow in slot order, after all five slots are
    // unregistered.
    for (const char* id : {"49152", "49153", "49154", "49155", "49156"})
        expected.insert(expected.end(), 2, std::string("GlobalDeleteAtom(") + id + ")");
    EXPECT_EQ(d.log.calls, expected);
    // The table drops a name when its count reaches zero, so an empty table means that adds and
    // deletes balance.
    EXPECT_TRUE(d.atoms.table.empty());
    EXPECT_TRUE(d.hotKeys.registrations.empty());
}

// ---- tray and visibility -----------------------------------------------------------------

TEST(Tray, MenuItemsButtonsAndDoubleClick) {
    // The window is hidden before it is shown, so both calls are expected even when it was
    // visible.
    const Calls show = {"Form1.ShowWindow(0)", "Form1.ShowWindow(5)"};
    // The application window is hidden before its style is read and changed, and the form goes
    // last. The fake's style starts at 0, so 0x0080 is exactly what the handler adds.
    const Calls hide = {"App.ShowWindow(0)", "App.GetExStyle", "App.SetExStyle(0x0080)", "Form1.ShowWindow(0)"};
    struct Case { const char* name; void (TForm1::*handler)(); Calls calls; };
    const Case cases[] = {
        {"N1", &TForm1::N1Click, show},
        {"double-click", &TForm1::TrayIcon1DblClick, show},
        {"N2", &TForm1::N2Click, hide},
        {"系统托盘", &TForm1::Button1Click, hide},
        {"N3", &TForm1::N3Click, {"Form1.Close"}},
    };
    for (const Case& c : cases) {
        // A fresh desktop for each case, because hiding changes the stored window style and would
        // show in the next case's log.
        Desktop d;
        d.Create();
        d.log.Clear();
        d.Run([&] { (d.form.*c.handler)(); });
        EXPECT_EQ(d.log.calls, c.calls) << c.name;
    }
}

// The position is taken before the waiting messages run. They move the cursor to (400,300), yet
// the menu must open at (1250,12), where the button was released.
TEST(Tray, RightButtonTakesTheCursorForegroundsProcessesWaitingMessagesThenRunsTheChosenItem) {
    Desktop d;
    d.Create();
    // The save gives slot 1 its identifier 49152; without it the waiting hotkey would match no
    // slot.
    d.Run([&] { d.form.Button_SaveClick(); });
    d.tray.cursor = {1250, 12};  // where the button was released
    // The message runs inside the handler's own ProcessMessages. The paste it starts pumps
    // messages too, which is the second ProcessMessages in the log; as a waiting message runs
    // once, this does not repeat the paste.
    d.pump.waiting.push_back([&] {
        d.Run([&] { d.form.WMHotKey(49152); });  // a hotkey already waiting
        d.tray.cursor = {400, 300};              // the mouse moved, say to close an error box
    });
    d.tray.choice = 2;  // 隐藏
    d.log.Clear();
    d.Run([&] { d.form.TrayIconRightButtonUp(); });
    // The release of Ctrl (0x11 with flag 2) stands for the paste in this filtered log: it must
    // come before the menu, so that the paste is over when the menu takes the input.
    EXPECT_EQ(d.log.Only({"Tray.", "App.SetForeground", "ProcessMessages", "keybd_event(0x0011,0,2,0)",
                          "Form1.ShowWindow"}),
              (Calls{"Tray.CursorPos(1250,12)", "App.SetForeground", "ProcessMessages", "ProcessMessages",
                     "keybd_event(0x0011,0,2,0)", "Tray.PopupMenu(1250,12)", "Form1.ShowWindow(0)"}));

    // With choice 0 no handler runs after the menu. The queue is empty now, so ProcessMessages
    // appears once, and the cursor is the one the earlier message left.
    d.tray.choice = 0;  // menu dismissed
    d.log.Clear();
    d.Run([&] { d.form.TrayIconRightButtonUp(); });
    EXPECT_EQ(d.log.calls,
              (Calls{"Tray.CursorPos(400,300)", "App.SetForeground", "ProcessMessages", "Tray.PopupMenu(400,300)"}));
}

// ---- web links -------------------------------------------------------------------------------

TEST(WebLinks, UpdatePageCarriesProductCodeAndVersionAndQueryToolsItsStartPage) {
    const std::string query = "/?v=ZEPHRAN" + ExpectedVersion();
    const std::string update = ToUtf8(UpdatePageAddress()) + "ZEPHRAN" + ExpectedVersion();
    // A search backwards from position 0 can match only there, so this tests how the address
    // begins.
    EXPECT_EQ(update.rfind("http://", 0), 0u);
    EXPECT_EQ(update.substr(update.size() - query.size()), query);
    EXPECT_EQ(ToUtf8(UpdatePageAddress()), "http://" + ToUtf8(MakerHost()) + "/?v=");
    EXPECT_EQ(ToUtf8(QueryToolsAddress()), "http://" + ToUtf8(QueryToolsHost()) + "/");
    EXPECT_EQ(MakerAddressLabel(), MakerHost() + u" ");

    struct Case { void (TForm1::*handler)(); std::string address; };
    const Case cases[] = {{&TForm1::Button_UpdateClick, update}, {&TForm1::N4Click, update},
                          {&TForm1::Button2Click, ToUtf8(QueryToolsAddress())}};
    // The whole log is one ShellExecute call: a link neither reads the settings nor touches the
    // hotkeys.
    for (const Case& c : cases) {
        Desktop d;
        d.Create();  // no settings file, nothing registered: the links work all the same
        d.log.Clear();
        d.Run([&] { (d.form.*c.handler)(); });
        EXPECT_EQ(d.log.calls, Calls{"ShellExecute(" + c.address + ",1)"});
    }
}

// The field is changed after creation, so a version remembered from start-up would give the old
// text here.
TEST(WebLinks, TheVersionIsTheHiddenFieldsTextAtTheClick) {
    Desktop d;
    d.Create();
    d.window.softVer = u"2.0";
    d.log.Clear();
    d.Run([&] { d.form.Button_UpdateClick(); });
    EXPECT_EQ(d.log.calls, Calls{"ShellExecute(" + ToUtf8(UpdatePageAddress()) + "ZEPHRAN2.0,1)"});
}

// ---- the default error dialog ------------------------------------------------------------------

TEST(ErrorDialog, AppendsAFullStopAfterACharacterAboveIt) {
    // Only the last character counts, by its code: above 46, the full stop, one is appended; at or
    // below it the text stays. So '/' (47) gets a stop, '-' (45) does not, and an empty text stays
    // empty.
    const std::pair<Text, Text> cases[] = {
        {u"Unable to write to C:\\config.ini", u"Unable to write to C:\\config.ini."},
        {u"ends with a stop.", u"ends with a stop."},
        {u"ends with !", u"ends with !"},   // '!' is below the full stop
        {u"ends with -", u"ends with -"},   // 45
        {u"ends with /", u"ends with /."},  // 47
        {u"中文", u"中文."},
        {u"", u""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorDialogText(message), shown) << ToUtf8(message);

    // Creation is left out to keep the log empty. An exception thrown in a handler ends in the
    // dispatch, which shows its text through the same full-stop rule, and the next handler still
    // runs.
    Desktop d;
    d.Run([] { throw Error(u"boom"); });
    d.Run([] { throw std::bad_alloc(); });
    EXPECT_EQ(d.log.calls, (Calls{"ShowError(Vostrel|boom.)", "ShowError(Vostrel|Out of memory.)"}));
}

// Characters are taken from the end until one is neither space, control nor stop, so the stop
// inside v1.0 stays and a message of stops alone becomes empty.
TEST(ErrorDialog, SystemMessagesLoseTrailingSpacesControlsAndStops) {
    EXPECT_EQ(TrimSystemMessage(u"Access is denied.\r\n"), u"Access is denied");
    EXPECT_EQ(TrimSystemMessage(u"Busy . . \t"), u"Busy");
    EXPECT_EQ(TrimSystemMessage(u"v1.0 done"), u"v1.0 done");
    EXPECT_EQ(TrimSystemMessage(u"..."), u"");
}

TEST(Text, Utf8RoundTripsAndReplacesBrokenInput) {
    const Text text = u"Vostrel 配置 😀";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    // The emoji is two UTF-16 units but must become one sequence of four bytes, not two of three.
    EXPECT_EQ(ToUtf8(text), "Vostrel \xE9\x85\x8D\xE7\xBD\xAE \xF0\x9F\x98\x80");
    // The literal is in two pieces because b is a hexadecimal digit and would otherwise become
    // part of the escape.
    EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
    // A three-byte character cut after two bytes gives one replacement for each byte left, not one
    // for the whole.
    EXPECT_EQ(FromUtf8("\xE9\x85"), u"\uFFFD\uFFFD");
    // Half of a surrogate pair has no UTF-8 form, so it comes out as the three bytes of U+FFFD.
    EXPECT_EQ(ToUtf8(Text(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vostrel::testing
