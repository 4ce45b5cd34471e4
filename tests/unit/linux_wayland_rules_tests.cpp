// The plain rules of Wayland sessions: which mechanism serves each function, and sway's
// words for a hotkey and for the keys its configuration binds.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "core/system.h"
#include "linux/wayland/session_choice.h"
#include "linux/wayland/sway_keys.h"

namespace vostrel::wayland {
namespace {

// Tests pure functions on literal facts and texts. Each ChoiceCase pairs a SessionFacts, built by
// Wayland and With, with the three mechanisms ChooseMechanisms must return for it, and the
// parameterised Choice test compares them. The remaining tests cover the key texts: SwayCombo
// spells a key the program wants, NormalCombo reduces a spelling to a comparable form, and
// BoundCombos collects such forms from a configuration. They meet in a lookup, where a SwayCombo
// result, put through NormalCombo, is found in the set from BoundCombos.
struct ChoiceCase {
    const char* name;
    SessionFacts facts;
    HotKeyMechanism hotKeys;
    ClipboardMechanism clipboard;
    PasteKeysMechanism keys;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would show as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

// Facts not set here keep their SessionFacts defaults, so a row has to add a socket, a portal
// version or a bus name itself, through With.
SessionFacts Wayland(std::set<std::string> globals, std::string desktop = "") {
    SessionFacts facts;
    facts.wayland = true;
    facts.globals = std::move(globals);
    facts.currentDesktop = std::move(desktop);
    return facts;
}

// Works on its own copy, so a change stays within one row. The plain function pointer accepts only
// lambdas that capture nothing.
SessionFacts With(SessionFacts facts, void (*change)(SessionFacts&)) {
    change(facts);
    return facts;
}

// Holds both a clipboard and a keyboard protocol. kKWin trades the keyboard one for KDE's fake
// input, and kMutter has neither, so its rows end at the X11 clipboard and at a portal or XTest
// for keys.
const std::set<std::string> kWlroots{"wl_seat", "zwlr_data_control_manager_v1", "zwp_virtual_keyboard_manager_v1"};
const std::set<std::string> kKWin{"wl_seat", "zwlr_data_control_manager_v1", "org_kde_kwin_fake_input"};
const std::set<std::string> kMutter{"wl_seat", "wl_data_device_manager"};

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, TakesTheFirstMechanismTheSessionOffers) {
    const SessionChoice choice = ChooseMechanisms(GetParam().facts);
    EXPECT_EQ(Name(choice.hotKeys), std::string(Name(GetParam().hotKeys)));
    EXPECT_EQ(Name(choice.clipboard), std::string(Name(GetParam().clipboard)));
    EXPECT_EQ(Name(choice.keys), std::string(Name(GetParam().keys)));
}

// The x11 row carries a sway socket and the wlroots globals but does not set wayland, and still
// expects X mechanisms throughout: what else was found does not count there.
INSTANTIATE_TEST_SUITE_P(
    Sessions, Choice,
    testing::Values(
        // X11, and a Wayland session whose compositor did not answer: everything as on X.
        ChoiceCase{"x11", With(SessionFacts{}, [](SessionFacts& f) { f.swaySocket = true; f.globals = kWlroots; }),
                   HotKeyMechanism::X11Grab, ClipboardMechanism::X11Selection, PasteKeysMechanism::XTest},
        ChoiceCase{"sway", With(Wayland(kWlroots, "sway"), [](SessionFacts& f) { f.swaySocket = true; }),
                   HotKeyMechanism::SwayIpc, ClipboardMechanism::WlrDataControl, PasteKeysMechanism::VirtualKeyboard},
        // ext-data-control before wlr's; the IPC socket wins over a portal.
        ChoiceCase{"newer wlroots",
                   With(Wayland({"wl_seat", "ext_data_control_manager_v1", "zwlr_data_control_manager_v1",
                                 "zwp_virtual_keyboard_manager_v1"}),
                        [](SessionFacts& f) { f.swaySocket = true; f.globalShortcutsPortalVersion = 1; }),
                   HotKeyMechanism::SwayIpc, ClipboardMechanism::ExtDataControl, PasteKeysMechanism::VirtualKeyboard},
        ChoiceCase{"kde running",
                   With(Wayland(kKWin, "KDE"), [](SessionFacts& f) {
                       // The name is on the bus and a shortcuts portal is offered too:
                       // KGlobalAccel has to win over the portal.
                       f.busNames = {"org.kde.kglobalaccel"};
                       f.globalShortcutsPortalVersion = 1;
                   }),
                   HotKeyMechanism::KGlobalAccel, ClipboardMechanism::WlrDataControl, PasteKeysMechanism::KdeFakeInput},
        ChoiceCase{"kde, service started on demand",
                   With(Wayland(kKWin, "KDE"), [](SessionFacts& f) { f.activatableNames = {"org.kde.kglobalaccel"}; }),
                   HotKeyMechanism::KGlobalAccel, ClipboardMechanism::WlrDataControl, PasteKeysMechanism::KdeFakeInput},
        // KDE's libraries installed elsewhere make the name startable, not a KDE session.
        ChoiceCase{"gnome with kde libraries",
                   With(Wayland(kMutter, "ubuntu:GNOME"),
                        [](SessionFacts& f) { f.activatableNames = {"org.kde.kglobalaccel"}; f.remoteDesktopPortalVersion = 2; }),
                   HotKeyMechanism::GnomeKeybindings, ClipboardMechanism::X11Selection,
                   PasteKeysMechanism::RemoteDesktopPortal},
        // GNOME's own keybindings before its portal, which asks through a dialog at every start.
        ChoiceCase{"gnome 48 with the shortcuts portal",
                   With(Wayland(kMutter, "GNOME"),
                        [](SessionFacts& f) { f.globalShortcutsPortalVersion = 1; f.remoteDesktopPortalVersion = 2; }),
                   HotKeyMechanism::GnomeKeybindings, ClipboardMechanism::X11Selection,
                   PasteKeysMechanism::RemoteDesktopPortal},
        ChoiceCase{"ubuntu's gnome with the shortcuts portal",
                   With(Wayland(kMutter, "ubuntu:GNOME"), [](SessionFacts& f) { f.globalShortcutsPortalVersion = 1; }),
                   HotKeyMechanism::GnomeKeybindings, ClipboardMechanism::X11Selection, PasteKeysMechanism::XTest},
        ChoiceCase{"gnome classic with the shortcuts portal",
                   With(Wayland(kMutter, "GNOME-Classic:GNOME"), [](SessionFacts& f) { f.globalShortcutsPortalVersion = 1; }),
                   HotKeyMechanism::GnomeKeybindings, ClipboardMechanism::X11Selection, PasteKeysMechanism::XTest},
        // A protocol for keys beats the portal, which asks the user.
        ChoiceCase{"hyprland-like",
                   With(Wayland(kWlroots, "Hyprland"),
                        [](SessionFacts& f) { f.globalShortcutsPortalVersion = 1; f.remoteDesktopPortalVersion = 2; }),
                   HotKeyMechanism::GlobalShortcutsPortal, ClipboardMechanism::WlrDataControl,
                   PasteKeysMechanism::VirtualKeyboard},
        ChoiceCase{"an unknown compositor offering nothing", Wayland(kMutter, "weston"), HotKeyMechanism::X11Grab,
                   ClipboardMechanism::X11Selection, PasteKeysMechanism::XTest}),
    [](const testing::TestParamInfo<ChoiceCase>& row) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must be
        // unique. "newer wlroots" becomes "newer_wlroots", so two rows that differ only in
        // punctuation would collide. The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name = row.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Entries between colons are compared whole: "GNOME-Classic" is not GNOME, while the
// "GNOME-Classic:GNOME" row above matches through its second entry.
TEST(DesktopIs, NamesOneEntryOfTheListWithoutRegardToCase) {
    EXPECT_TRUE(DesktopIs("ubuntu:GNOME", "gnome"));
    EXPECT_TRUE(DesktopIs("KDE", "KDE"));
    EXPECT_FALSE(DesktopIs("GNOME-Flashback:GNOME-Classic", "GNOME"));
    EXPECT_FALSE(DesktopIs("", "GNOME"));
}

// Modifiers come in a fixed order, Shift, Ctrl, Mod1, and a letter in lower case, since Shift is
// named separately. A key without a name gives an empty text even with a modifier, not a dangling
// "Shift+".
TEST(SwayCombo, NamesModifiersAndTheUnshiftedKeysym) {
    EXPECT_EQ(SwayCombo(0, 0x71), "F2");
    EXPECT_EQ(SwayCombo(kModAlt, 0x31), "Mod1+1");
    EXPECT_EQ(SwayCombo(kModShift | kModControl | kModAlt, 0x41), "Shift+Ctrl+Mod1+a");
    EXPECT_EQ(SwayCombo(kModControl, 0xBA), "Ctrl+semicolon");
    EXPECT_EQ(SwayCombo(0, 0x00), "");
    EXPECT_EQ(SwayCombo(kModShift, 0xFF), "");
}

// Results are compared only with each other, as the normal form itself is not fixed here. The
// check for a non-empty text comes first because empty means "not understood", and two such
// results would compare equal.
TEST(NormalCombo, EverySpellingSwayAcceptsComparesEqual) {
    const std::string ctrlShiftU = NormalCombo("Shift+Ctrl+u");
    ASSERT_FALSE(ctrlShiftU.empty());
    for (const char* same : {"Ctrl+Shift+u", "control+shift+U", "CTRL+Shift+u"}) EXPECT_EQ(NormalCombo(same), ctrlShiftU) << same;
    EXPECT_EQ(NormalCombo("Mod1+1"), NormalCombo("Alt+1"));
    EXPECT_EQ(NormalCombo("Mod4+Return"), NormalCombo("Super+return"));
    EXPECT_NE(NormalCombo("Ctrl+u"), ctrlShiftU);
    EXPECT_EQ(NormalCombo("Hyper+u"), "");
    EXPECT_EQ(NormalCombo("Ctrl+NoSuchKey"), "");
    EXPECT_EQ(NormalCombo("Ctrl+"), "");
}

TEST(BoundCombos, ReadsTheDefaultModesBindingsWithVariablesAndIncludes) {
    const std::map<std::string, std::string> files{
        {"/etc/sway/config.d/*", "bindsym $mod+Print exec grim\n"},
        {"more", "set $alt Mod1\nbindsym --locked $alt+F5 exec true\n"},
    };
    // $modshift must be matched as the longer name: taking $mod first would leave "Mod4shift+q"
    // instead of Mod4+Shift+q. F9 is unbound again, F2 and F3 belong to the resize mode, and
    // bindcode names no keysym, so none of them may appear in the result.
    const std::string config = R"(# a comment
set $mod Mod4
set $modshift $mod+Shift
bindsym $mod+Return exec foot
bindsym --to-code --no-repeat $modshift+q kill
bindsym Ctrl+Shift+u exec "echo a b"
bindcode 133 exec nothing
bindsym F9 exec taken-back
unbindsym F9
mode "resize" {
    bindsym F2 resize grow width 10px
    bindsym {
        F3 nop
    }
}
bindsym {
    Ctrl+F4 exec one
    --release Ctrl+F6 exec two
}
include /etc/sway/config.d/*
include more
)";
    std::vector<std::string> included;
    // The callback gets the pattern as written and returns the contents of the matching files, not
    // their paths. An unknown pattern gives an empty list.
    const std::set<std::string> bound = BoundCombos(config, [&](const std::string& pattern) {
        included.push_back(pattern);
        const auto found = files.find(pattern);
        return found == files.end() ? std::vector<std::string>{} : std::vector<std::string>{found->second};
    });
    const std::set<std::string> expected{
        NormalCombo("Mod4+Return"), NormalCombo("Mod4+Shift+q"), NormalCombo("Ctrl+Shift+u"),
        NormalCombo("Ctrl+F4"),     NormalCombo("Ctrl+F6"),      NormalCombo("Mod4+Print"),
        NormalCombo("Mod1+F5")};
    EXPECT_EQ(bound, expected);
    EXPECT_EQ(included, (std::vector<std::string>{"/etc/sway/config.d/*", "more"}));
    // What the program would bind for that key is seen as taken.
    EXPECT_TRUE(bound.count(NormalCombo(SwayCombo(kModControl | kModShift, 0x55))));
}

TEST(BoundCombos, AnIncludeLoopEnds) {
    // Each include yields the same text with another include in it, so unlimited following would
    // never return. The repeated F1 collapses in the set.
    const std::set<std::string> bound =
        BoundCombos("bindsym F1 exec a\ninclude self\n", [](const std::string&) {
            return std::vector<std::string>{"bindsym F1 exec a\ninclude self\n"};
        });
    EXPECT_EQ(bound, std::set<std::string>{NormalCombo("F1")});
}

}  // namespace
}  // namespace vostrel::wayland
