// Desktop entries: what a real entry says (its [Desktop Entry] group only), the program
// its Exec line starts, and which focused windows an index of entries makes terminals.
#include <gtest/gtest.h>

#include <string>

#include "core/desktop_entries.h"
#include "core/text.h"

namespace vostrel::testing {
namespace {

// Lines of real entries (Debian 12's packages; the flatpak one as flatpak exports it).
constexpr const char* kSakura = R"([Desktop Entry]
Name=Sakura
GenericName=Terminal
GenericName[zh_CN]=终端
Comment=Use the command line
TryExec=sakura
Exec=sakura
Icon=terminal-tango
Type=Application
Categories=GTK;Utility;TerminalEmulator;System;
Keywords=terminal;
StartupNotify=true
)";

constexpr const char* kSt = R"([Desktop Entry]
Type=Application
Exec=st
Icon=terminal
Terminal=false
Categories=System;TerminalEmulator;
Keywords=shell;prompt;command;commandline;

Name=st
GenericName=Terminal
Comment=Simple terminal emulator
)";

constexpr const char* kGnomeTerminal = R"([Desktop Entry]
Name=Terminal
TryExec=gnome-terminal
Exec=gnome-terminal
Icon=org.gnome.Terminal
Type=Application
Categories=GNOME;GTK;System;TerminalEmulator;
StartupNotify=true
StartupWMClass=Gnome-terminal
X-GNOME-SingleWindow=false
Actions=new-window;preferences;

[Desktop Action new-window]
Name=New Window
Exec=gnome-terminal --window

[Desktop Action preferences]
Name=Preferences
Exec=gnome-terminal --preferences
)";

constexpr const char* kKonsole = R"([Desktop Entry]
Type=Application
Name=Konsole
Icon=utilities-terminal
TryExec=konsole
Exec=konsole
X-DocPath=konsole/index.html
Categories=Qt;KDE;System;TerminalEmulator;
StartupWMClass=konsole
Actions=NewWindow;NewTab;

[Desktop Action NewTab]
Name=Open a New Tab
Exec=konsole --new-tab
)";

constexpr const char* kKitty = R"([Desktop Entry]
Version=1.0
Type=Application
Name=kitty
TryExec=kitty
Exec=kitty
Icon=kitty
Categories=System;TerminalEmulator;
)";

constexpr const char* kAlacritty = R"([Desktop Entry]
Type=Application
TryExec=alacritty
Exec=alacritty
Icon=Alacritty
Terminal=false
Categories=System;TerminalEmulator;

Name=Alacritty
StartupWMClass=Alacritty
Actions=New;

[Desktop Action New]
Name=New Terminal
Exec=alacritty
)";

constexpr const char* kFlatpakPtyxis = R"([Desktop Entry]
Name=Ptyxis
Exec=/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=ptyxis --file-forwarding app.devsuite.Ptyxis --new-window @@u %U @@
Terminal=false
Type=Application
Categories=GNOME;GTK;System;TerminalEmulator;
StartupNotify=true
X-Flatpak=app.devsuite.Ptyxis
)";

// A browser with the Terminal key, and an action group of its own after the entry.
constexpr const char* kFirefox = R"([Desktop Entry]
Name=Firefox ESR
Exec=/usr/lib/firefox-esr/firefox-esr %u
Icon=firefox-esr
Terminal=false
Type=Application
Categories=Network;WebBrowser;
StartupWMClass=firefox-esr

[Desktop Action new-private-window]
Name=New Private Window
Exec=/usr/lib/firefox-esr/firefox-esr --private-window %u
Categories=TerminalEmulator;
)";

// A program that runs in a terminal is none itself.
constexpr const char* kHtop = R"([Desktop Entry]
Type=Application
Name=Htop
Exec=htop
Terminal=true
Categories=System;Monitor;ConsoleOnly;
)";

TEST(DesktopEntry, ReadsWhatARealEntrySays) {
    struct Case {
        const char* id;
        const char* contents;
        bool terminalEmulator;
        std::string startupWMClass;
        std::string program;
    } cases[] = {
        {"sakura", kSakura, true, "", "sakura"},
        {"st", kSt, true, "", "st"},
        {"org.gnome.Terminal", kGnomeTerminal, true, "Gnome-terminal", "gnome-terminal"},
        {"org.kde.konsole", kKonsole, true, "konsole", "konsole"},
        {"kitty", kKitty, true, "", "kitty"},
        {"Alacritty", kAlacritty, true, "Alacritty", "alacritty"},
        // flatpak runs any application: the entry is known by its ID only
        {"app.devsuite.Ptyxis", kFlatpakPtyxis, true, "", ""},
        // only the [Desktop Entry] group counts
        {"firefox-esr", kFirefox, false, "firefox-esr", "firefox-esr"},
        {"htop", kHtop, false, "", "htop"},
        // CR LF line ends, spaces around '=', a comment, a group before the entry's
        {"crlf", "# made on Windows\r\n[Desktop Action x]\r\nCategories=Utility;\r\n[Desktop Entry]\r\n"
                 "Type = Application\r\nExec = term -e\r\nCategories = System;TerminalEmulator\r\n",
         true, "", "term"},
        // whole items of Categories itself, no localised key
        {"like", "[Desktop Entry]\nType=Application\nExec=like\nCategories=X-TerminalEmulatorLike;\n"
                 "Categories[de]=TerminalEmulator;\n",
         false, "", "like"},
        // a later key stands
        {"twice", "[Desktop Entry]\nType=Application\nExec=one\nExec=two\nCategories=TerminalEmulator\n",
         true, "", "two"},
        // NoDisplay hides it from menus, but it still says what the program is
        {"org.gnome.Terminal.Preferences", "[Desktop Entry]\nCategories=GNOME;GTK;System;TerminalEmulator;\n"
                                           "Exec=gnome-terminal --preferences\nNoDisplay=true\n"
                                           "StartupWMClass=Gnome-terminal-preferences\nType=Application\n",
         true, "Gnome-terminal-preferences", "gnome-terminal"},
    };
    for (const Case& c : cases) {
        const auto entry = ParseDesktopEntry(c.id, c.contents);
        ASSERT_TRUE(entry.has_value()) << c.id;
        EXPECT_EQ(entry->id, c.id);
        EXPECT_FALSE(entry->hidden) << c.id;
        EXPECT_EQ(entry->terminalEmulator, c.terminalEmulator) << c.id;
        EXPECT_EQ(entry->startupWMClass, c.startupWMClass) << c.id;
        EXPECT_EQ(entry->program, c.program) << c.id;
    }
}

TEST(DesktopEntry, NoEntryWithoutAnApplicationInTheEntryGroup) {
    for (const char* contents : {
             "",
             "Type=Application\nExec=st\nCategories=TerminalEmulator;\n",  // no group
             "[Desktop Action new]\nType=Application\nExec=st\nCategories=TerminalEmulator;\n",
             "[Desktop Entry]\nType=Link\nURL=https://example.org/\n",
             "[Desktop Entry]\nExec=st\nCategories=TerminalEmulator;\n",  // no Type
         }) {
        EXPECT_FALSE(ParseDesktopEntry("x", contents).has_value()) << contents;
    }
}

TEST(DesktopEntry, HiddenTrueIsADeletedEntry) {
    const auto hidden = ParseDesktopEntry("st", "[Desktop Entry]\nType=Application\nExec=st\nHidden=true\n"
                                                "Categories=TerminalEmulator;\n");
    ASSERT_TRUE(hidden.has_value());
    EXPECT_TRUE(hidden->hidden);
    EXPECT_FALSE(ParseDesktopEntry("st", kSt)->hidden);
}

TEST(DesktopEntry, TheProgramThatExecStarts) {
    struct Case {
        const char* exec;  // as in the file: string escapes, then Exec's quoting
        std::string program;
    } cases[] = {
        {"st", "st"},
        {"/usr/bin/st -e %U", "st"},
        {"  sakura  %F ", "sakura"},
        {R"("/opt/My Term/myterm" --new %f)", "myterm"},
        {R"("/opt/a \\"b\\"/term")", "term"},   // \" inside quotes, after the string's \\ became \ .
        {"term%%x", "term%x"},
        // env: its options and settings, then the program
        {"env GDK_BACKEND=x11 kitty --single-instance", "kitty"},
        {"/usr/bin/env -i -u DISPLAY A=b B= /usr/bin/alacritty", "alacritty"},
        {"env -- A=1 wezterm", "wezterm"},
        {"env -- wezterm start", "wezterm"},
        {"env A=b", ""},
        {"env", ""},
        {"env -S \"A=b term\"", ""},
        // programs that run other programs tell nothing
        {"/usr/bin/flatpak run --branch=stable --command=ptyxis app.devsuite.Ptyxis @@u %U @@", ""},
        {"env A=b flatpak run org.wezfurlong.wezterm", ""},
        {"sh -c \"term --hold\"", ""},
        {"bash -c term", ""},
        {"python3 /usr/share/guake/guake.py", ""},
        {"/usr/bin/python3.11 -m terminal", ""},
        {"electron25 /usr/lib/hyper/app.asar", ""},
        {"pkexec term", ""},
        // nothing to start
        {"", ""},
        {"%U", ""},
        {"\"unclosed", ""},
    };
    for (const Case& c : cases) {
        const std::string contents = std::string("[Desktop Entry]\nType=Application\nExec=") + c.exec + "\n";
        const auto entry = ParseDesktopEntry("x", contents);
        ASSERT_TRUE(entry.has_value()) << c.exec;
        EXPECT_EQ(entry->program, c.program) << c.exec;
    }
}

TEST(DesktopEntry, ExecArgumentsAreUnquotedWithoutFieldCodes) {
    EXPECT_EQ(ExecArguments(R"(prog "a b" "" %U --x=%f "\$HOME \`q\`" 100%%)"),
              (std::vector<std::string>{"prog", "a b", "", "--x=", "$HOME `q`", "100%"}));
    EXPECT_EQ(ExecArguments("prog \"open"), std::nullopt);
}

// The entries found in the order of the search path: the user's first, then the system's.
DesktopEntryIndex IndexOf(std::initializer_list<std::pair<const char*, const char*>> files) {
    DesktopEntryIndex index;
    for (const auto& [id, contents] : files)
        if (auto entry = ParseDesktopEntry(id, contents)) index.Add(std::move(*entry));
    return index;
}

TEST(DesktopEntryIndex, KnowsATerminalByItsNamesOrItsProgram) {
    const DesktopEntryIndex index = IndexOf({
        {"sakura", kSakura},
        {"st", kSt},
        {"org.gnome.Terminal", kGnomeTerminal},
        {"org.kde.konsole", kKonsole},
        {"kitty", kKitty},
        {"Alacritty", kAlacritty},
        {"app.devsuite.Ptyxis", kFlatpakPtyxis},
        {"firefox-esr", kFirefox},
        {"htop", kHtop},
        {"guake", "[Desktop Entry]\nType=Application\nExec=env PYTHONPATH=/opt python3 /opt/guake.py\n"
                  "Categories=GNOME;GTK;System;Utility;TerminalEmulator;\n"},
    });
    EXPECT_EQ(index.size(), 10U);
    struct Case {
        std::vector<Text> names;
        std::string executable;
        bool terminal;
    } cases[] = {
        // by the desktop file ID, without regard to ASCII case
        {{u"sakura", u"Sakura"}, "/usr/bin/sakura", true},
        {{u"org.gnome.Terminal"}, "", true},
        {{u"org.kde.konsole"}, "", true},       // KWin's desktopFileName
        {{u"app.devsuite.Ptyxis"}, "/app/bin/ptyxis", true},
        {{u"kitty", u"kitty"}, "", true},
        // by StartupWMClass
        {{u"gnome-terminal-server", u"Gnome-terminal"}, "/usr/libexec/gnome-terminal-server", true},
        {{u"Alacritty", u"Alacritty"}, "", true},
        // by the process's program, where no entry names the window: st's WM_CLASS is its TERM
        {{u"st-256color", u"st-256color"}, "/usr/bin/st", true},
        {{u"st-256color", u"st-256color"}, "st", true},  // the process's name, without its folder
        {{}, "/usr/bin/kitty", true},
        {{u"st-256color", u"st-256color"}, "", false},
        // the entries that name the window decide, not its process's program
        {{u"Navigator", u"firefox-esr"}, "/usr/lib/firefox-esr/firefox-esr", false},
        {{u"htop"}, "/usr/bin/st", false},
        // no terminal by its launcher's or interpreter's process
        {{u"guake.py"}, "/usr/bin/python3.11", false},
        {{u"some-tool"}, "/usr/bin/flatpak", false},
        {{u"some-tool"}, "/usr/bin/env", false},
        // a program's name is a whole file name, in its case
        {{u"some-tool"}, "/usr/bin/ST", false},
        {{u"some-tool"}, "/usr/bin/st-like", false},
        {{u"sakura-x"}, "", false},
        {{}, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.TerminalEmulator(c.names, c.executable), c.terminal)
            << (c.names.empty() ? std::string() : ToUtf8(c.names[0])) << " " << c.executable;
        // The form that asks for the executable only when needed gives the same verdicts.
        int asked = 0;
        EXPECT_EQ(index.TerminalEmulator(c.names, [&] { ++asked; return c.executable; }), c.terminal)
            << (c.names.empty() ? std::string() : ToUtf8(c.names[0])) << " " << c.executable << ", asked for";
        EXPECT_LE(asked, 1);
    }
}

// A paste reads the focused window's process (its executable in /proc) only where no entry
// names the window: foot's app_id settles it, st's WM_CLASS (its TERM) does not.
TEST(DesktopEntryIndex, TheProcessIsAskedForOnlyWhereNoEntryNamesTheWindow) {
    const DesktopEntryIndex index = IndexOf({{"st", kSt}, {"sakura", kSakura}, {"firefox-esr", kFirefox}});
    struct Case {
        std::vector<Text> names;
        bool terminal;
        int asked;
    } cases[] = {
        {{u"sakura", u"Sakura"}, true, 0},
        {{u"Navigator", u"firefox-esr"}, false, 0},
        {{u"st-256color", u"st-256color"}, true, 1},
        {{}, true, 1},
    };
    for (const Case& c : cases) {
        int asked = 0;
        EXPECT_EQ(index.TerminalEmulator(c.names, [&] { ++asked; return std::string("/usr/bin/st"); }), c.terminal)
            << (c.names.empty() ? std::string() : ToUtf8(c.names[0]));
        EXPECT_EQ(asked, c.asked) << (c.names.empty() ? std::string() : ToUtf8(c.names[0]));
    }
}

// The first entry of an ID along the search path counts: the user's Hidden=true entry
// deletes the system's, and the user's own version replaces it.
TEST(DesktopEntryIndex, TheFirstEntryOfAnIdCounts) {
    const char* hiddenSt = "[Desktop Entry]\nType=Application\nHidden=true\n";
    const char* notATerminal = "[Desktop Entry]\nType=Application\nExec=sakura\nCategories=Utility;\n";
    DesktopEntryIndex index = IndexOf({{"st", hiddenSt}, {"sakura", notATerminal}, {"st", kSt}, {"sakura", kSakura}});
    EXPECT_EQ(index.size(), 2U);
    EXPECT_FALSE(index.TerminalEmulator({u"st-256color"}, "/usr/bin/st"));
    EXPECT_FALSE(index.TerminalEmulator({u"sakura", u"Sakura"}, "/usr/bin/sakura"));
    EXPECT_FALSE(index.Add(*ParseDesktopEntry("st", kSt)));

    // An entry that is a terminal emulator wins over another that names the same window.
    index = IndexOf({{"org.gnome.Terminal.Preferences", "[Desktop Entry]\nType=Application\nExec=gnome-terminal\n"
                                                        "StartupWMClass=Gnome-terminal\n"},
                     {"org.gnome.Terminal", kGnomeTerminal}});
    EXPECT_TRUE(index.TerminalEmulator({u"gnome-terminal-server", u"Gnome-terminal"}, ""));
}

}  // namespace
}  // namespace vostrel::testing
