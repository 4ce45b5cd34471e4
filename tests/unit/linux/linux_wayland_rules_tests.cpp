// The plain rules of Wayland sessions: which mechanism serves each function, and sway's
// words for a hotkey and for the keys its configuration binds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/system.h"
#include "linux/gnome/names.h"
#include "linux/portal/names.h"
#include "linux/session/mechanism_order.h"
#include "linux/session/session_choice.h"
#include "linux/sway/sway_keys.h"

namespace vostrel::session {
namespace {

struct ChoiceCase {
    const char* name;
    SessionFacts facts;
    std::string hotKeys;
    std::string clipboard;
    std::string keys;
    // The desktop's own mechanisms that it does not offer ("function: mechanism"), which
    // the choice passes over and says why: GNOME's keybindings without its media-keys
    // service, KWin's fake input without a desktop entry that grants it.
    std::vector<std::string> passedOver = {};
    std::string focus = "x11";
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

SessionFacts Wayland(std::set<std::string> globals, std::string desktop = "") {
    SessionFacts facts;
    facts.wayland = true;
    facts.globals = std::move(globals);
    facts.currentDesktop = std::move(desktop);
    return facts;
}

// The portal offers the interface at that version (besides what it offered before).
void Offer(SessionFacts& facts, const char* interface, unsigned version) {
    facts.portalVersion = [before = facts.portalVersion, wanted = std::string(interface), version](const char* asked) {
        if (asked == wanted) return version;
        return before ? before(asked) : 0u;
    };
}

SessionFacts With(SessionFacts facts, void (*change)(SessionFacts&)) {
    change(facts);
    return facts;
}

// GNOME's settings daemon runs its media-keys plugin, which runs the keybindings.
SessionFacts WithMediaKeys(SessionFacts facts) {
    facts.busNames.insert(gnome::kGnomeMediaKeys);
    return facts;
}

const std::set<std::string> kWlroots{"wl_seat", "zwlr_data_control_manager_v1", "zwp_virtual_keyboard_manager_v1"};
const std::set<std::string> kKWin{"wl_seat", "zwlr_data_control_manager_v1", "org_kde_kwin_fake_input"};
const std::set<std::string> kMutter{"wl_seat", "wl_data_device_manager"};

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, TakesTheFirstMechanismTheSessionOffers) {
    const ChoiceOfAll all = ChooseMechanisms(GetParam().facts, ProgramOrder());
    EXPECT_EQ(all.chosen.hotKeys, GetParam().hotKeys);
    EXPECT_EQ(all.chosen.clipboard, GetParam().clipboard);
    EXPECT_EQ(all.chosen.keys, GetParam().keys);
    EXPECT_EQ(all.chosen.focus, GetParam().focus);
    std::vector<std::string> passedOver;
    for (const PassedOver& over : all.passedOver) {
        passedOver.push_back(over.function + ": " + over.mechanism);
        // The reason names what is missing.
        EXPECT_NE(over.reason.find(over.mechanism == "gnome-keybindings" ? gnome::kGnomeMediaKeys : "org_kde_kwin_fake_input"),
                  std::string::npos)
            << over.reason;
    }
    EXPECT_EQ(passedOver, GetParam().passedOver);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Choice,
    testing::Values(
        // X11, and a Wayland session whose compositor did not answer: everything as on X.
        ChoiceCase{"x11", With(SessionFacts{}, [](SessionFacts& f) { f.swaySocket = true; f.globals = kWlroots; }),
                   "x11", "x11", "xtest"},
        ChoiceCase{"sway", With(Wayland(kWlroots, "sway"), [](SessionFacts& f) { f.swaySocket = true; }),
                   "sway-ipc", "wlr-data-control", "virtual-keyboard", {}, "sway-ipc"},
        // ext-data-control before wlr's; the IPC socket wins over a portal.
        ChoiceCase{"newer wlroots",
                   With(Wayland({"wl_seat", "ext_data_control_manager_v1", "zwlr_data_control_manager_v1",
                                 "zwp_virtual_keyboard_manager_v1"}),
                        [](SessionFacts& f) { f.swaySocket = true; Offer(f, portal::kGlobalShortcutsPortal, 1); }),
                   "sway-ipc", "ext-data-control", "virtual-keyboard", {}, "sway-ipc"},
        ChoiceCase{"kde running",
                   With(Wayland(kKWin, "KDE"), [](SessionFacts& f) {
                       f.busNames = {"org.kde.kglobalaccel"};
                       Offer(f, portal::kGlobalShortcutsPortal, 1);
                   }),
                   "kglobalaccel", "wlr-data-control", "kde-fake-input"},
        // KWin grants fake input only to a program that a desktop entry names: without one
        // the choice says so; the RemoteDesktop portal serves where it runs, and KWin's
        // script still names the focus (KWin names its Wayland windows, unlike mutter).
        ChoiceCase{"kde, fake input not granted",
                   With(Wayland({"wl_seat", "zwlr_data_control_manager_v1"}, "KDE"),
                        [](SessionFacts& f) { f.busNames = {"org.kde.kglobalaccel", "org.kde.KWin"}; }),
                   "kglobalaccel", "wlr-data-control", "xtest", {"paste keys: kde-fake-input"}, "kwin-script"},
        ChoiceCase{"kde, fake input not granted, with the remote desktop portal",
                   With(Wayland({"wl_seat", "zwlr_data_control_manager_v1"}, "KDE"),
                        [](SessionFacts& f) {
                            f.busNames = {"org.kde.kglobalaccel", "org.kde.KWin"};
                            Offer(f, portal::kRemoteDesktopPortal, 2);
                        }),
                   "kglobalaccel", "wlr-data-control", "portal", {"paste keys: kde-fake-input"}, "kwin-script"},
        ChoiceCase{"kde, service started on demand",
                   With(Wayland(kKWin, "KDE"), [](SessionFacts& f) { f.activatableNames = {"org.kde.kglobalaccel"}; }),
                   "kglobalaccel", "wlr-data-control", "kde-fake-input"},
        // KDE's libraries installed elsewhere make the name startable, not a KDE session.
        ChoiceCase{"gnome with kde libraries",
                   With(WithMediaKeys(Wayland(kMutter, "ubuntu:GNOME")),
                        [](SessionFacts& f) { f.activatableNames = {"org.kde.kglobalaccel"}; Offer(f, portal::kRemoteDesktopPortal, 2); }),
                   "gnome-keybindings", "x11",
                   "portal", {}, "x11-else-unknown"},
        // GNOME's own keybindings before its portal, which asks through a dialog at every start.
        ChoiceCase{"gnome 48 with the shortcuts portal",
                   With(WithMediaKeys(Wayland(kMutter, "GNOME")),
                        [](SessionFacts& f) { Offer(f, portal::kGlobalShortcutsPortal, 1); Offer(f, portal::kRemoteDesktopPortal, 2); }),
                   "gnome-keybindings", "x11",
                   "portal", {}, "x11-else-unknown"},
        ChoiceCase{"ubuntu's gnome with the shortcuts portal",
                   With(WithMediaKeys(Wayland(kMutter, "ubuntu:GNOME")), [](SessionFacts& f) { Offer(f, portal::kGlobalShortcutsPortal, 1); }),
                   "gnome-keybindings", "x11", "xtest"},
        ChoiceCase{"gnome classic with the shortcuts portal",
                   With(WithMediaKeys(Wayland(kMutter, "GNOME-Classic:GNOME")), [](SessionFacts& f) { Offer(f, portal::kGlobalShortcutsPortal, 1); }),
                   "gnome-keybindings", "x11", "xtest"},
        // The settings daemon starts on demand: its plugin will run the keybindings.
        ChoiceCase{"gnome, media keys started on demand",
                   With(Wayland(kMutter, "GNOME"),
                        [](SessionFacts& f) { f.activatableNames = {gnome::kGnomeMediaKeys}; Offer(f, portal::kGlobalShortcutsPortal, 1); }),
                   "gnome-keybindings", "x11", "xtest"},
        // Budgie 10.10 names GNOME but runs on a wlroots compositor, without GNOME's
        // media-keys service: the entries would never fire. The portal serves instead.
        ChoiceCase{"budgie on wlroots",
                   With(Wayland(kWlroots, "Budgie:GNOME"), [](SessionFacts& f) {
                       f.busNames = {"org.gnome.SettingsDaemon.Power"};
                       Offer(f, portal::kGlobalShortcutsPortal, 1);
                   }),
                   "portal", "wlr-data-control",
                   "virtual-keyboard", {"hotkeys: gnome-keybindings"}},
        // No portal either: X11's grabs through Xwayland.
        ChoiceCase{"gnome without media keys or portal", Wayland(kMutter, "GNOME"), "x11",
                   "x11", "xtest", {"hotkeys: gnome-keybindings"}},
        // A protocol for keys beats the portal, which asks the user.
        ChoiceCase{"hyprland-like",
                   With(Wayland(kWlroots, "Hyprland"),
                        [](SessionFacts& f) { Offer(f, portal::kGlobalShortcutsPortal, 1); Offer(f, portal::kRemoteDesktopPortal, 2); }),
                   "portal", "wlr-data-control",
                   "virtual-keyboard"},
        ChoiceCase{"an unknown compositor offering nothing", Wayland(kMutter, "weston"), "x11",
                   "x11", "xtest"}),
    [](const testing::TestParamInfo<ChoiceCase>& row) {
        std::string name = row.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

bool DesktopIs(std::string list, const char* name) {
    SessionFacts facts;
    facts.currentDesktop = std::move(list);
    return facts.DesktopIs(name);
}

TEST(DesktopIs, NamesOneEntryOfTheListWithoutRegardToCase) {
    EXPECT_TRUE(DesktopIs("ubuntu:GNOME", "gnome"));
    EXPECT_TRUE(DesktopIs("KDE", "KDE"));
    EXPECT_FALSE(DesktopIs("GNOME-Flashback:GNOME-Classic", "GNOME"));
    EXPECT_FALSE(DesktopIs("", "GNOME"));
}

TEST(SwayCombo, NamesModifiersAndTheUnshiftedKeysym) {
    EXPECT_EQ(sway::SwayCombo(0, 0x71), "F2");
    EXPECT_EQ(sway::SwayCombo(kModAlt, 0x31), "Mod1+1");
    EXPECT_EQ(sway::SwayCombo(kModShift | kModControl | kModAlt, 0x41), "Shift+Ctrl+Mod1+a");
    EXPECT_EQ(sway::SwayCombo(kModControl, 0xBA), "Ctrl+semicolon");
    EXPECT_EQ(sway::SwayCombo(0, 0x00), "");
    EXPECT_EQ(sway::SwayCombo(kModShift, 0xFF), "");
}

TEST(NormalCombo, EverySpellingSwayAcceptsComparesEqual) {
    const std::string ctrlShiftU = sway::NormalCombo("Shift+Ctrl+u");
    ASSERT_FALSE(ctrlShiftU.empty());
    for (const char* same : {"Ctrl+Shift+u", "control+shift+U", "CTRL+Shift+u"}) EXPECT_EQ(sway::NormalCombo(same), ctrlShiftU) << same;
    EXPECT_EQ(sway::NormalCombo("Mod1+1"), sway::NormalCombo("Alt+1"));
    EXPECT_EQ(sway::NormalCombo("Mod4+Return"), sway::NormalCombo("Super+return"));
    EXPECT_NE(sway::NormalCombo("Ctrl+u"), ctrlShiftU);
    EXPECT_EQ(sway::NormalCombo("Hyper+u"), "");
    EXPECT_EQ(sway::NormalCombo("Ctrl+NoSuchKey"), "");
    EXPECT_EQ(sway::NormalCombo("Ctrl+"), "");
}

TEST(BoundCombos, ReadsTheDefaultModesBindingsWithVariablesAndIncludes) {
    const std::map<std::string, std::string> files{
        {"/etc/sway/config.d/*", "bindsym $mod+Print exec grim\n"},
        {"more", "set $alt Mod1\nbindsym --locked $alt+F5 exec true\n"},
    };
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
    const sway::SwayConfigFile main{"/home/u/.config/sway/config", "/home/u/.config/sway", config};
    const std::set<std::string> bound =
        sway::BoundCombos(main, [&](const std::string& argument, const std::string& folder) {
            included.push_back(argument + " in " + folder);
            const auto found = files.find(argument);
            if (found == files.end()) return std::vector<sway::SwayConfigFile>{};
            return std::vector<sway::SwayConfigFile>{{"/files/" + argument, "/files", found->second}};
        });
    const std::set<std::string> expected{
        sway::NormalCombo("Mod4+Return"), sway::NormalCombo("Mod4+Shift+q"), sway::NormalCombo("Ctrl+Shift+u"),
        sway::NormalCombo("Ctrl+F4"),     sway::NormalCombo("Ctrl+F6"),      sway::NormalCombo("Mod4+Print"),
        sway::NormalCombo("Mod1+F5")};
    EXPECT_EQ(bound, expected);
    EXPECT_EQ(included, (std::vector<std::string>{"/etc/sway/config.d/* in /home/u/.config/sway",
                                                  "more in /home/u/.config/sway"}));
    // What the program would bind for that key is seen as taken.
    EXPECT_TRUE(bound.count(sway::NormalCombo(sway::SwayCombo(kModControl | kModShift, 0x55))));
}

// Include lines as sway follows them, over real files: $HOME and sway's own variables,
// ~, wildcards, a path relative to the including file's folder, each file read once
// (under whichever name, or through a link), loops that end and leave later includes
// alone, and no command run.
class SwayIncludes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vostrel-sway-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const char* home = std::getenv("HOME");
        if (home != nullptr) oldHome_ = home;
        hadHome_ = home != nullptr;
        setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
        std::filesystem::remove_all(root_);
    }
    void Write(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The combinations bound, the main file at home/.config/sway/config.
    std::set<std::string> Bound(const std::string& config) {
        const std::filesystem::path main = root_ / "home/.config/sway/config";
        Write("home/.config/sway/config", config);
        return sway::BoundCombos({std::filesystem::canonical(main).string(), main.parent_path().string(), config},
                           sway::ReadIncludedFiles);
    }

    std::filesystem::path root_;
    std::string oldHome_;
    bool hadHome_ = false;
};

TEST_F(SwayIncludes, FollowsIncludeLinesAsSwayDoes) {
    Write("home/.config/sway/keys.conf", "bindsym Mod1+1 workspace number 1\n");
    // Relative to the main file's folder, through a variable of sway's.
    Write("home/.config/sway/parts/a.conf", "bindsym $mod+a exec a\ninclude ../../../elsewhere/tail.conf\n");
    // Relative to its own folder, not to the main file's: the file of the same name
    // beside the main file is not the one meant.
    Write("home/elsewhere/tail.conf", "include near.conf\n");
    Write("home/elsewhere/near.conf", "bindsym F8 exec near\n");
    Write("home/.config/sway/near.conf", "bindsym F11 exec wrong\n");
    Write("home/.config/sway/once.conf", "bindsym F9 exec once\n");
    std::filesystem::create_symlink(root_ / "home/.config/sway/once.conf", root_ / "home/.config/sway/link.conf");
    const std::string ran = (root_ / "ran").string();
    const std::set<std::string> bound = Bound(
        "set $mod Mod4\n"
        "set $parts parts\n"
        "include $HOME/.config/sway/keys.conf\n"
        "include $parts/*.conf\n"
        "include once.conf\n"
        "unbindsym F9\n"
        "include ~/.config/sway/once.conf\n"
        "include ./link.conf\n"
        "include \"$(touch " + ran + ")\"\n"
        "include \"`touch " + ran + "`\"\n"
        "include missing.conf\n");
    EXPECT_EQ(bound, (std::set<std::string>{sway::NormalCombo("Mod1+1"), sway::NormalCombo("Mod4+a"), sway::NormalCombo("F8")}));
    // What the program would bind for slot 1 set to Alt+1 is seen as taken.
    EXPECT_TRUE(bound.count(sway::NormalCombo(sway::SwayCombo(kModAlt, 0x31))));
    EXPECT_FALSE(std::filesystem::exists(ran)) << "an include line ran a command";
}

TEST_F(SwayIncludes, ALoopEndsAndTheIncludesAfterItAreRead) {
    Write("home/.config/sway/loop.conf", "bindsym F1 exec a\ninclude loop.conf\ninclude config\n");
    for (int index = 1; index <= 10; ++index)
        Write("home/.config/sway/later" + std::to_string(index) + ".conf",
              "bindsym F" + std::to_string(index + 1) + " exec later\n");
    std::string config = "include loop.conf\n";
    std::set<std::string> expected{sway::NormalCombo("F1")};
    for (int index = 1; index <= 10; ++index) {
        config += "include later" + std::to_string(index) + ".conf\n";
        expected.insert(sway::NormalCombo("F" + std::to_string(index + 1)));
    }
    EXPECT_EQ(Bound(config), expected);
}

// The words of an include line as the shell's expansion gives them, without its side
// effects: the forms users write resolve, from the including file's folder; quoting keeps
// wildcards and blanks as they are; what would run a command or do more than read a
// variable names nothing.
struct IncludeCase {
    const char* argument;
    std::vector<std::string> found;  // below the fixture's root, in order
};

void PrintTo(const IncludeCase& c, std::ostream* out) { *out << c.argument; }

class SwayIncludeWords : public SwayIncludes, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(SwayIncludeWords, NameTheFilesSwayWouldRead) {
    Write("home/.config/sway/keys.conf", "");
    Write("home/.config/sway/parts/a.conf", "");
    Write("home/.config/sway/parts/b.conf", "");
    Write("home/.config/sway/parts/b.conf~", "");
    Write("home/with space/c.conf", "");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string oldConfig = config != nullptr ? config : "";
    setenv("XDG_CONFIG_HOME", (root_ / "home/.config").c_str(), 1);
    const std::vector<sway::SwayConfigFile> files =
        sway::ReadIncludedFiles(GetParam().argument, (root_ / "home/.config/sway").string());
    if (config != nullptr)
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::vector<std::string> found;
    for (const sway::SwayConfigFile& file : files)
        found.push_back(std::filesystem::relative(file.path, std::filesystem::canonical(root_)).string());
    EXPECT_EQ(found, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SwayIncludeWords,
    ::testing::Values(
        IncludeCase{"~/.config/sway/keys.conf", {"home/.config/sway/keys.conf"}},
        IncludeCase{"$HOME/.config/sway/keys.conf", {"home/.config/sway/keys.conf"}},
        IncludeCase{"${HOME}/.config/sway/keys.conf", {"home/.config/sway/keys.conf"}},
        IncludeCase{"$XDG_CONFIG_HOME/sway/keys.conf", {"home/.config/sway/keys.conf"}},
        IncludeCase{"keys.conf", {"home/.config/sway/keys.conf"}},
        IncludeCase{"parts/*.conf", {"home/.config/sway/parts/a.conf", "home/.config/sway/parts/b.conf"}},
        IncludeCase{"keys.conf parts/a.conf", {"home/.config/sway/keys.conf", "home/.config/sway/parts/a.conf"}},
        IncludeCase{"\"$HOME/with space/c.conf\"", {"home/with space/c.conf"}},
        IncludeCase{"~/with\\ space/c.conf", {"home/with space/c.conf"}},
        IncludeCase{"'parts/*.conf'", {}},
        IncludeCase{"parts/\\*.conf", {}},
        IncludeCase{"$VOSTREL_NO_SUCH_VARIABLE/keys.conf", {}},
        IncludeCase{"${HOME:-/nowhere}/.config/sway/keys.conf", {}},
        IncludeCase{"${HOME#/}/.config/sway/keys.conf", {}},
        IncludeCase{"$(echo keys.conf)", {}},
        IncludeCase{"`echo keys.conf`", {}},
        IncludeCase{"\"$(echo keys.conf)\"", {}},
        IncludeCase{"keys.conf;true", {}},
        IncludeCase{"$1keys.conf", {}},
        IncludeCase{"'keys.conf", {}}));

TEST_F(SwayIncludes, ReadingTheConfigurationChangesNothingInTheProgram) {
    Write("home/.config/sway/keys.conf", "bindsym F7 exec keys\n");
    const auto environment = [] {
        std::set<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) variables.insert(*variable);
        return variables;
    };
    unsetenv("VOSTREL_SET_BY_INCLUDE");
    unsetenv("VOSTREL_UNSET");
    const std::set<std::string> before = environment();
    testing::internal::CaptureStderr();
    const std::set<std::string> bound = Bound(
        "include ${VOSTREL_SET_BY_INCLUDE:=/tmp/set-by-include}/keys.conf\n"
        "include ${HOME:=/elsewhere}/.config/sway/keys.conf\n"
        "include ${VOSTREL_UNSET:?unset}/keys.conf\n"
        "include ${VOSTREL_UNSET?unset}/keys.conf\n"
        "include ~/.config/sway/keys.conf\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(environment(), before);
    EXPECT_EQ(std::getenv("VOSTREL_SET_BY_INCLUDE"), nullptr);
    EXPECT_EQ(bound, std::set<std::string>{sway::NormalCombo("F7")}) << "the plain line still read";
}

// Where sway's command line names its configuration, as sway's getopt reads it.
struct CommandLineCase {
    std::vector<std::string> arguments;
    std::string config;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    for (const std::string& argument : c.arguments) *out << argument << ' ';
}

class SwayCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(SwayCommandLine, NamesTheConfigurationAsSwayReadsIt) {
    EXPECT_EQ(sway::SwayConfigArgument(GetParam().arguments), GetParam().config);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SwayCommandLine,
    ::testing::Values(
        CommandLineCase{{"sway"}, ""},
        CommandLineCase{{"sway", "-c", "/a"}, "/a"},
        CommandLineCase{{"sway", "-c/a"}, "/a"},
        CommandLineCase{{"sway", "--config", "/a"}, "/a"},
        CommandLineCase{{"sway", "--config=/a"}, "/a"},
        CommandLineCase{{"sway", "--conf", "/a"}, "/a"},
        CommandLineCase{{"sway", "-dc", "/a"}, "/a"},
        CommandLineCase{{"sway", "-dVc/a"}, "/a"},
        CommandLineCase{{"sway", "-d", "-V", "-c", "a"}, "a"},
        CommandLineCase{{"sway", "-D", "noatomic", "-c", "/a"}, "/a"},
        CommandLineCase{{"sway", "-dDc"}, ""},
        CommandLineCase{{"sway", "-D", "-c", "/a"}, ""},
        CommandLineCase{{"sway", "-c", "/a", "-dc", "/b"}, "/b"},
        CommandLineCase{{"sway", "stray", "-c", "/a"}, "/a"},
        CommandLineCase{{"sway", "--", "-c", "/a"}, ""},
        CommandLineCase{{"sway", "--verbose", "-C"}, ""},
        CommandLineCase{{"sway", "-dc"}, ""}));

}  // namespace
}  // namespace vostrel::session
