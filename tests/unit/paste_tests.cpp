// The paste action: the exact order of clipboard and key calls, its failures, and what
// happens when a hotkey arrives while waiting messages are processed.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/clipboard.h"
#include "fakes.h"

namespace vostrel::testing {
namespace {

using Calls = std::vector<std::string>;

// Key-ups of 1, Alt and Shift: a Shift still held from the hotkey would make it Ctrl+Shift+V.
const Calls kKeysBefore = {"keybd_event(0x0031,0,2,0)", "keybd_event(0x0012,0,2,0)",
                           "keybd_event(0x0010,0,2,0)"};
const Calls kCtrlV = {"keybd_event(0x0011,0,0,0)", "keybd_event(0x0056,0,0,0)", "keybd_event(0x0056,0,2,0)",
                      "keybd_event(0x0011,0,2,0)"};

// Every key event of one paste, in order.
Calls PasteKeys() {
    Calls keys = kKeysBefore;
    keys.insert(keys.end(), kCtrlV.begin(), kCtrlV.end());
    return keys;
}

// Emptied in one opening, the text handed over in the next, which empties it again.
Calls PasteCalls(const Text& text) {
    Calls calls = {"OpenClipboard", "EmptyClipboard", "CloseClipboard", "OpenClipboard",
                   "SetUnicodeText(" + ToUtf8(text) + ",empty first)", "CloseClipboard"};
    calls.insert(calls.end(), kKeysBefore.begin(), kKeysBefore.end());
    calls.push_back("ProcessMessages");
    calls.push_back("Focused");
    calls.insert(calls.end(), kCtrlV.begin(), kCtrlV.end());
    return calls;
}

class Paste : public ::testing::Test {
protected:
    void SetUp() override {
        d.Create();
        d.Run([&] { d.form.Button_SaveClick(); });  // identifiers 49152..49156
        d.log.Clear();
    }
    void Press(int slot) {
        d.Run([&] { d.form.WMHotKey(static_cast<std::uint32_t>(d.form.HotKeyId(slot))); });
    }
    Calls Keys() const { return d.log.Only({"keybd_event"}); }
    Desktop d;
};

// Terminals take Ctrl+V as a control character: each gets the keystroke it pastes on,
// decided by where the focus is once the waiting messages are done. Only a terminal that
// reads the new clipboard at once (and drops a paste meanwhile) is waited for: a wait for
// any other lasts its whole limit before every paste.
TEST_F(Paste, TheFocusedTerminalGetsItsOwnPasteKeystroke) {
    const Calls ctrlShiftV = {"keybd_event(0x0011,0,0,0)", "keybd_event(0x0010,0,0,0)", "keybd_event(0x0056,0,0,0)",
                              "keybd_event(0x0056,0,2,0)", "keybd_event(0x0010,0,2,0)", "keybd_event(0x0011,0,2,0)"};
    Calls awaitedCtrlShiftV = {"AwaitClipboardReader"};
    awaitedCtrlShiftV.insert(awaitedCtrlShiftV.end(), ctrlShiftV.begin(), ctrlShiftV.end());
    const Calls shiftInsert = {"SetPrimarySelection(中文 text)", "keybd_event(0x0010,0,0,0)",
                               "keybd_event(0x002D,0,0,0)", "keybd_event(0x002D,0,2,0)",
                               "keybd_event(0x0010,0,2,0)"};
    struct Case {
        FocusedApplication application;
        Calls after;  // the calls after the focus was asked for
    } cases[] = {
        {{}, kCtrlV},                                            // the desktop does not tell
        {{{u"gedit", u"Gedit"}}, kCtrlV},                        // not a terminal
        {{{u"kgx", u"Kgx"}}, ctrlShiftV},                        // X11: WM_CLASS
        {{{u"tilix", u"Tilix"}}, ctrlShiftV},
        {{{u"org.xfce.Terminal"}}, ctrlShiftV},                  // Wayland: the app_id, any case
        {{{u"org.wezfurlong.wezterm"}}, ctrlShiftV},
        {{{u"firefox-esr", u"ptyxis"}}, ctrlShiftV},             // either name counts
        {{{u"xterm", u"XTerm"}}, shiftInsert},                   // the primary selection
        {{{u"urxvt", u"URxvt"}}, shiftInsert},
        {{{u"xterm-256color"}}, kCtrlV},                         // whole names only
        {{{u"footx", u"term"}}, kCtrlV},
        // They read the clipboard as soon as it changes: their look is awaited
        {{{u"gnome-terminal-server", u"Gnome-terminal"}, true}, awaitedCtrlShiftV},
        {{{u"org.gnome.Terminal"}, true}, awaitedCtrlShiftV},
        {{{u"mate-terminal", u"Mate-terminal"}, true}, awaitedCtrlShiftV},
        {{{u"other", u"GNOME-TERMINAL"}, true}, awaitedCtrlShiftV},  // either name, any case
        {{{u"gnome-terminal-serverx"}, true}, ctrlShiftV},           // whole names only
        // A terminal by its desktop entry, not by its names: awaited by the same names
        {{{u"st-256color", u"st-256color"}, true}, ctrlShiftV},
        {{{u"konsole", u"konsole"}, true}, ctrlShiftV},
        {{{u"org.gnome.Console"}, true}, ctrlShiftV},
        {{{u"sakura", u"Sakura"}, true}, ctrlShiftV},
        {{{}, true}, ctrlShiftV},
        // The table's keystroke stands whatever the entry says; Shift+Insert is not awaited
        {{{u"xterm", u"XTerm"}, true}, shiftInsert},
        {{{u"xterm", u"gnome-terminal"}}, shiftInsert},
        // A window the desktop tells nothing of (GNOME's Wayland windows): a terminal
        // pastes the primary selection on Shift+Insert, a field the clipboard
        {{{}, false, true}, shiftInsert},
    };
    d.window.edits[2] = u"中文 text";
    const Calls paste = PasteCalls(u"中文 text");
    const Calls before(paste.begin(), std::find(paste.begin(), paste.end(), "Focused"));
    for (const Case& c : cases) {
        d.pasteTarget.application = c.application;
        d.pasteTarget.primary.reset();
        d.log.Clear();
        Press(3);
        const Calls calls = d.log.calls;
        const auto asked = std::find(calls.begin(), calls.end(), "Focused");
        ASSERT_NE(asked, calls.end());
        EXPECT_EQ(Calls(calls.begin(), asked), before)
            << ToUtf8(c.application.names.empty() ? Text() : c.application.names[0]);
        EXPECT_EQ(Calls(asked + 1, calls.end()), c.after)
            << ToUtf8(c.application.names.empty() ? Text() : c.application.names[0]) << " "
            << c.application.terminalEmulator << " " << c.application.kindUnknown;
        EXPECT_EQ(d.clipboard.contents, Text(u"中文 text"));
    }
}

// A window of unknown kind (GNOME's Wayland windows) gets Shift+Insert, unless the hotkey
// has Ctrl: the user may hold it still, and Ctrl+Shift+Insert pastes in no text field.
// Only that case changes: a known window gets its own keystroke whatever the hotkey.
TEST_F(Paste, AHotKeyWithCtrlPastesAWindowOfUnknownKindWithCtrlV) {
    const Calls shiftInsert = {"SetPrimarySelection(text)", "keybd_event(0x0010,0,0,0)", "keybd_event(0x002D,0,0,0)",
                               "keybd_event(0x002D,0,2,0)", "keybd_event(0x0010,0,2,0)"};
    const Calls ctrlShiftV = {"keybd_event(0x0011,0,0,0)", "keybd_event(0x0010,0,0,0)", "keybd_event(0x0056,0,0,0)",
                              "keybd_event(0x0056,0,2,0)", "keybd_event(0x0010,0,2,0)", "keybd_event(0x0011,0,2,0)"};
    struct Case {
        const char* what;
        TShortCut hotKey;
        FocusedApplication application;
        Calls after;
    } cases[] = {
        {"F2, unknown kind", 0x0071, {{}, false, true}, shiftInsert},
        {"Alt+1, unknown kind", 0x8031, {{}, false, true}, shiftInsert},
        {"Ctrl+F2, unknown kind", 0x4071, {{}, false, true}, kCtrlV},
        {"Ctrl+Alt+A, unknown kind", 0xC041, {{}, false, true}, kCtrlV},
        {"Ctrl+Shift+F2, unknown kind", 0x6071, {{}, false, true}, kCtrlV},
        {"Ctrl+F2, a terminal by its entry", 0x4071, {{u"sakura"}, true}, ctrlShiftV},
        {"Ctrl+F2, xterm", 0x4071, {{u"xterm", u"XTerm"}}, shiftInsert},
        {"Ctrl+F2, a field", 0x4071, {{u"gedit"}}, kCtrlV},
    };
    d.window.edits[1] = u"text";
    for (const Case& c : cases) {
        d.Run([&] {
            d.form.HotKey(2).SetHotKey(c.hotKey);
            d.form.Button_SaveClick();
        });
        d.pasteTarget.application = c.application;
        d.log.Clear();
        Press(2);
        const Calls calls = d.log.Only({"keybd_event", "SetPrimarySelection", "AwaitClipboardReader"});
        ASSERT_GE(calls.size(), kKeysBefore.size()) << c.what;
        EXPECT_EQ(Calls(calls.begin() + static_cast<std::ptrdiff_t>(kKeysBefore.size()), calls.end()), c.after)
            << c.what;
    }
    // A paste that is no hotkey's (asked for on the command line: no key is held) pastes
    // such a window with Shift+Insert, also after a Ctrl hotkey's paste.
    d.pasteTarget.application = {{}, false, true};
    d.log.Clear();
    d.Run([&] { d.form.PasteText(u"text"); });
    const Calls calls = d.log.Only({"keybd_event", "SetPrimarySelection"});
    EXPECT_EQ(Calls(calls.begin() + static_cast<std::ptrdiff_t>(kKeysBefore.size()), calls.end()), shiftInsert);
}

// Shift+Insert pastes whatever is in the primary selection: when the text could not be put
// there, no keystroke goes, rather than an older selection pasted in its place.
TEST_F(Paste, NoShiftInsertWhenThePrimarySelectionRefusesTheText) {
    d.window.edits[0] = u"one";
    d.pasteTarget.application = {{u"xterm", u"XTerm"}};
    d.pasteTarget.refusePrimary = true;
    Press(1);
    EXPECT_EQ(d.log.Only({"keybd_event", "SetPrimarySelection", "ShowError"}),
              (Calls{kKeysBefore[0], kKeysBefore[1], kKeysBefore[2], "SetPrimarySelection(one)"}));
    EXPECT_EQ(d.clipboard.contents, Text(u"one"));
}

TEST_F(Paste, PutsTheTextOnTheClipboardThenSendsCtrlV) {
    const Text texts[] = {u"Hello", u"", u"中文文本", u"😀 emoji"};
    for (const Text& text : texts) {
        d.window.edits[1] = text;
        d.log.Clear();
        Press(2);
        EXPECT_EQ(d.log.calls, PasteCalls(text)) << ToUtf8(text);
        EXPECT_EQ(d.clipboard.contents, text);
        EXPECT_FALSE(d.clipboard.isOpen);
    }
}

TEST_F(Paste, ReadsTheFieldWhenTheKeyIsPressedAndIgnoresUnknownIdentifiers) {
    d.window.edits[2] = u"edited, not saved";
    Press(3);
    EXPECT_EQ(d.clipboard.contents, Text(u"edited, not saved"));

    d.log.Clear();
    for (std::uint32_t id : {0u, 1u, 49151u, 49157u, 0xFFFFFFFFu}) d.Run([&] { d.form.WMHotKey(id); });
    EXPECT_TRUE(d.log.calls.empty());
}

struct FailureCase {
    const char* name;
    int failOpenAt;
    bool refuseData;
    bool failAlloc;
    std::string shown;
    Calls tail;  // the calls from the failure on
    bool clipboardKeepsOldContents;
    bool notTakenInTime = false;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class PasteFailure : public Paste, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PasteFailure, EndsTheActionWithoutAnyKeyAndShowsTheError) {
    const FailureCase c = GetParam();
    d.clipboard.contents = u"before";
    d.clipboard.failOpenAt = c.failOpenAt == 0 ? 0 : d.clipboard.openCalls + c.failOpenAt;
    d.clipboard.refuseData = c.refuseData;
    d.clipboard.failAlloc = c.failAlloc;
    d.clipboard.notTakenInTime = c.notTakenInTime;
    d.clipboard.errorMessage = u"Access is denied. \r\n";

    Press(1);
    EXPECT_TRUE(Keys().empty()) << c.name;
    EXPECT_EQ(d.errors.shown, std::vector<std::string>{c.shown}) << c.name;
    const Calls& calls = d.log.calls;
    ASSERT_GE(calls.size(), c.tail.size());
    EXPECT_EQ(Calls(calls.end() - static_cast<std::ptrdiff_t>(c.tail.size()), calls.end()), c.tail) << c.name;
    EXPECT_FALSE(d.clipboard.isOpen) << c.name;
    if (c.clipboardKeepsOldContents)
        EXPECT_EQ(d.clipboard.contents, Text(u"before")) << c.name;
    else
        EXPECT_FALSE(d.clipboard.contents.has_value()) << c.name;

    // The program goes on: the next press pastes.
    d.clipboard.failOpenAt = 0;
    d.clipboard.refuseData = d.clipboard.failAlloc = d.clipboard.notTakenInTime = false;
    d.log.Clear();
    Press(1);
    EXPECT_EQ(Keys(), PasteKeys());
}

INSTANTIATE_TEST_SUITE_P(Table, PasteFailure, ::testing::Values(
    FailureCase{"open fails when emptying", 1, false, false, "Cannot open clipboard: Access is denied.",
                {"OpenClipboard", "LastErrorMessage", "ShowError(Vostrel|Cannot open clipboard: Access is denied.)"}, true},
    FailureCase{"open fails when setting", 2, false, false, "Cannot open clipboard: Access is denied.",
                {"CloseClipboard", "OpenClipboard", "LastErrorMessage",
                 "ShowError(Vostrel|Cannot open clipboard: Access is denied.)"}, false},
    FailureCase{"data refused", 0, true, false, "Out of system resources.",
                {"SetUnicodeText(Edit1,empty first)", "CloseClipboard",
                 "ShowError(Vostrel|Out of system resources.)"}, false},
    FailureCase{"no memory", 0, false, true, "Out of memory.",
                {"SetUnicodeText(Edit1,empty first)", "CloseClipboard", "ShowError(Vostrel|Out of memory.)"}, false},
    // A display server that does not take the text in time: the clipboard could not be had.
    FailureCase{"not taken in time", 0, false, false, "Cannot open clipboard: Access is denied.",
                {"SetUnicodeText(Edit1,empty first)", "LastErrorMessage", "CloseClipboard",
                 "ShowError(Vostrel|Cannot open clipboard: Access is denied.)"}, false, true}),
    [](const auto& param) { return CaseName(param.param.name); });

TEST_F(Paste, AHotKeyWaitingAtTheMessageStepRunsInsideItAndBothPastesSendTheSecondText) {
    d.window.edits[0] = u"first";
    d.window.edits[1] = u"second";
    d.pump.waiting.push_back([&] { Press(2); });
    Press(1);

    Calls expected = PasteCalls(u"first");  // the first action up to its message step
    expected.resize(expected.size() - kCtrlV.size() - 1);
    const Calls inner = PasteCalls(u"second");
    expected.insert(expected.end(), inner.begin(), inner.end());
    // Then the first one goes on: it asks anew where the focus is.
    expected.push_back("Focused");
    expected.insert(expected.end(), kCtrlV.begin(), kCtrlV.end());
    EXPECT_EQ(d.log.calls, expected);
    EXPECT_EQ(d.clipboard.contents, Text(u"second"));
}

TEST_F(Paste, AnErrorInsideTheMessageStepIsShownThereAndTheOuterPasteGoesOn) {
    d.pump.waiting.push_back([&] {
        d.clipboard.failOpenAt = d.clipboard.openCalls + 1;
        Press(2);
    });
    Press(1);
    EXPECT_EQ(d.errors.shown.size(), 1u);
    EXPECT_EQ(Keys(), PasteKeys());  // only the outer action's keys
}

TEST_F(Paste, ASaveClickedDuringTheMessageStepRunsThere) {
    d.pump.waiting.push_back([&] { d.Run([&] { d.form.Button_SaveClick(); }); });
    Press(1);
    const Calls order = d.log.Only({"ProcessMessages", "GlobalAddAtom(My1)", "keybd_event(0x0011,0,0,0)"});
    EXPECT_EQ(order, (Calls{"ProcessMessages", "GlobalAddAtom(My1)", "keybd_event(0x0011,0,0,0)"}));
}

// Only the first text handed over in one opening empties the clipboard; one that found
// no memory did not empty it, so the next one still does.
TEST(ClipboardObject, EmptiesOncePerOpeningBeforeTheFirstTextItTakes) {
    CallLog log;
    FakeClipboard system(log);
    TClipboard clipboard(system);
    clipboard.Open();
    system.failAlloc = true;
    EXPECT_THROW(clipboard.SetTextBuf(u"a"), Error);
    system.failAlloc = false;
    clipboard.SetTextBuf(u"b");
    clipboard.SetTextBuf(u"c");
    clipboard.Close();
    clipboard.Open();
    clipboard.SetTextBuf(u"d");
    clipboard.Close();
    EXPECT_EQ(log.calls, (Calls{"OpenClipboard", "SetUnicodeText(a,empty first)", "SetUnicodeText(b,empty first)",
                                "SetUnicodeText(c)", "CloseClipboard", "OpenClipboard",
                                "SetUnicodeText(d,empty first)", "CloseClipboard"}));
    EXPECT_EQ(system.contents, Text(u"d"));
}

}  // namespace
}  // namespace vostrel::testing
