// The assembly of a session's services: from the session's facts and which mechanisms
// start, what is chosen, what serves, why a function fell back to X11, and when the
// portal is asked for its versions. The makers are fakes: no mechanism runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "linux/session/session_assembly.h"

namespace vostrel::session {
namespace {

// Each fake names the mechanism it stands for and logs what reaches it.
struct FakeHotKeys : IHotKeyService {
    explicit FakeHotKeys(std::string n) : name(std::move(n)) {}
    bool RegisterHotKey(std::int32_t, std::uint32_t, std::uint32_t) override { return true; }
    bool UnregisterHotKey(std::int32_t) override { return true; }
    std::string name;
};

struct FakeSelection : common::SelectionOwner {
    explicit FakeSelection(std::string n) : name(std::move(n)) {}
    bool Own(const Text*, unsigned long) override { return true; }
    std::string name;
};

struct FakeKeys : IKeyInjector {
    FakeKeys(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void KeybdEvent(std::uint8_t, std::uint8_t, std::uint32_t, std::uintptr_t) override { log.push_back(name); }
    std::string name;
    std::vector<std::string>& log;
};

struct AssemblyCase {
    const char* name;
    SessionFacts facts;
    std::set<std::string> fails;  // the mechanisms that do not start (all others do)
    const char* chosen;           // hotkeys, clipboard, paste keys
    const char* started;
    std::vector<std::string> fallbacks;  // "function: mechanism: reason"
    std::vector<std::string> portalAsked;
    // Who names the focused window's application: "sway" (its tree), "kwin" (the
    // program's script in KWin), "x11" (X's active window, asked by the paste target),
    // "gnome" (X's active window, else a Wayland window of unknown kind).
    const char* focus = "x11";
};

void PrintTo(const AssemblyCase& c, std::ostream* out) { *out << c.name; }

SessionFacts Wayland(std::set<std::string> globals, std::string desktop, bool swaySocket = false) {
    SessionFacts facts;
    facts.wayland = true;
    facts.globals = std::move(globals);
    facts.currentDesktop = std::move(desktop);
    facts.swaySocket = swaySocket;
    return facts;
}

SessionFacts WithBus(SessionFacts facts, std::set<std::string> names) {
    facts.busNames = std::move(names);
    return facts;
}

// The versions the portal would answer; portalVersion is set by the test, which logs the
// questions.
using PortalOffer = std::map<std::string, unsigned>;

const std::set<std::string> kWlroots{"wl_seat", "zwlr_data_control_manager_v1", "zwp_virtual_keyboard_manager_v1"};
const std::set<std::string> kKWin{"wl_seat", "zwlr_data_control_manager_v1", "org_kde_kwin_fake_input"};
const std::set<std::string> kMutter{"wl_seat", "wl_data_device_manager"};

std::string Line(const SessionChoice& choice) {
    return std::string(Name(choice.hotKeys)) + ", " + Name(choice.clipboard) + ", " + Name(choice.keys);
}

class Assembly : public testing::TestWithParam<std::pair<AssemblyCase, PortalOffer>> {};

TEST_P(Assembly, ChoosesMakesAndFallsBackToX11WithTheReason) {
    const AssemblyCase& c = GetParam().first;
    const PortalOffer offer = GetParam().second;
    SessionFacts facts = c.facts;
    std::vector<std::string> asked;
    std::vector<std::string> made;
    if (!offer.empty())
        facts.portalVersion = [&asked, offer](const char* interface) {
            asked.emplace_back(interface);
            const auto found = offer.find(interface);
            return found == offer.end() ? 0u : found->second;
        };

    std::vector<std::string> keyLog;
    MechanismMakers makers;
    const auto failure = [](const std::string& mechanism) { return mechanism + " refused to start"; };
    makers.hotKeys = [&](HotKeyMechanism m) -> Made<IHotKeyService> {
        made.emplace_back(Name(m));
        if (c.fails.count(Name(m)) != 0) return {nullptr, failure(Name(m))};
        return {std::make_unique<FakeHotKeys>(Name(m)), {}};
    };
    makers.clipboard = [&](ClipboardMechanism m) -> Made<common::SelectionOwner> {
        made.emplace_back(Name(m));
        if (c.fails.count(Name(m)) != 0) return {nullptr, failure(Name(m))};
        return {std::make_unique<FakeSelection>(Name(m)), {}};
    };
    // sway's focus comes on its hotkeys' subscription: asked for after them.
    bool swayAsked = false;
    makers.swayFocus = [&]() -> std::function<common::FocusedWindow()> {
        swayAsked = true;
        made.emplace_back("sway-focus");
        if (c.fails.count("sway-focus") != 0) return {};
        return [] { return common::FocusedWindow{{u"sway's events"}, 42}; };
    };
    bool kwinAsked = false;
    makers.kwinFocus = [&]() -> std::function<common::FocusedWindow()> {
        kwinAsked = true;
        if (c.fails.count("kwin-focus") != 0) return {};
        return [] { return common::FocusedWindow{{u"kwin's report"}}; };
    };
    makers.keys = [&](PasteKeysMechanism m) -> Made<IKeyInjector> {
        made.emplace_back(std::string("keys ") + Name(m));
        if (c.fails.count(Name(m)) != 0) return {nullptr, failure(Name(m))};
        return {std::make_unique<FakeKeys>(Name(m), keyLog), {}};
    };
    FakeHotKeys xHotKeys("x11");
    FakeSelection xSelection("x11");
    FakeKeys xKeys("xtest", keyLog);
    bool xWindowFocused = false;

    const SessionAssembly session(facts, makers, {xHotKeys, xSelection, xKeys, [&xWindowFocused] { return xWindowFocused; }});
    const SessionReport& report = session.report();

    EXPECT_EQ(Line(report.chosen), c.chosen);
    EXPECT_EQ(Line(report.started), c.started);
    EXPECT_EQ(report.StartedLine(), std::string("hotkeys ") + Name(report.started.hotKeys) + ", clipboard " +
                                        Name(report.started.clipboard) + ", paste keys " + Name(report.started.keys) +
                                        ", focus " + Name(report.started.focus));
    std::vector<std::string> fallbacks;
    for (const SessionReport::Fallback& fallback : report.fallbacks)
        fallbacks.push_back(fallback.function + ": " + fallback.mechanism + ": " + fallback.reason);
    EXPECT_EQ(fallbacks, c.fallbacks);
    EXPECT_EQ(asked, c.portalAsked) << "the portal is asked only where the choice comes to it";

    // What serves each function is what started; X11's never goes through a maker.
    for (const std::string& mechanism : made) EXPECT_NE(mechanism.rfind("x11", 0), 0u) << mechanism;
    EXPECT_EQ(dynamic_cast<FakeHotKeys&>(session.hotKeys()).name, Name(report.started.hotKeys));
    EXPECT_EQ(dynamic_cast<FakeSelection&>(session.selection()).name, Name(report.started.clipboard));
    EXPECT_EQ(session.xClipboard(), report.started.clipboard == ClipboardMechanism::X11Selection);
    // sway's tree or KWin's script tells which window has the focus; elsewhere X's
    // active window does. KWin is asked to run the script only in its own Wayland session.
    EXPECT_EQ(kwinAsked, facts.wayland && !facts.swaySocket && facts.busNames.count("org.kde.KWin") != 0);
    EXPECT_EQ(swayAsked, facts.wayland && facts.swaySocket);
    if (swayAsked) {
        const auto hotKeys = std::find(made.begin(), made.end(), "sway-ipc");
        EXPECT_LT(hotKeys - made.begin(), std::find(made.begin(), made.end(), "sway-focus") - made.begin())
            << "sway's focus was asked for before sway's hotkeys were made";
    }
    std::string focus = report.started.focus == FocusMechanism::XWindowElseUnknown ? "gnome" : "x11";
    if (session.focusedApplication()) {
        const std::vector<Text> names = session.focusedApplication()().names;
        focus = names == std::vector<Text>{u"sway's events"}  ? "sway"
                : names == std::vector<Text>{u"kwin's report"} ? "kwin"
                                                                : "?";
    }
    EXPECT_EQ(focus, c.focus);
    // The start's line names the source that answers.
    const std::map<std::string, std::string> focusNames{{"sway", "sway-ipc"}, {"kwin", "kwin-script"}, {"x11", "x11"},
                                                          {"gnome", "x11-else-unknown"}};
    EXPECT_EQ(Name(report.started.focus), focusNames.at(c.focus));
    // The paste keys: the portal's only for Wayland's own windows, XTest for Xwayland's.
    session.keys().KeybdEvent(kVkV, 0, 0, 0);
    session.keys().KeybdEvent(kVkV, 0, kKeyEventKeyUp, 0);
    xWindowFocused = true;
    session.keys().KeybdEvent(kVkV, 0, 0, 0);
    session.keys().KeybdEvent(kVkV, 0, kKeyEventKeyUp, 0);
    const std::string started = Name(report.started.keys);
    const std::string toX = started == "portal" ? "xtest" : started;
    EXPECT_EQ(keyLog, (std::vector<std::string>{started, started, toX, toX}));
}

const PortalOffer kNoPortal{};
const PortalOffer kBothPortals{{portal::kGlobalShortcutsPortal, 1}, {portal::kRemoteDesktopPortal, 2}};
const PortalOffer kRemoteDesktopOnly{{portal::kRemoteDesktopPortal, 1}};

INSTANTIATE_TEST_SUITE_P(
    Sessions, Assembly,
    testing::Values(
        std::pair{AssemblyCase{"x11", SessionFacts{}, {}, "x11, x11, xtest", "x11, x11, xtest", {}, {}}, kBothPortals},
        std::pair{AssemblyCase{"sway", Wayland(kWlroots, "sway", true), {},
                               "sway-ipc, wlr-data-control, virtual-keyboard",
                               "sway-ipc, wlr-data-control, virtual-keyboard", {}, {}, "sway"},
                  kBothPortals},
        // The IPC refuses: X11's grabs serve, and the portal is still not asked (the
        // order of precedence stopped at sway). Without sway's hotkeys no events tell the
        // focus: X's active window does.
        std::pair{AssemblyCase{"sway, its IPC refusing", Wayland(kWlroots, "sway", true), {"sway-ipc", "sway-focus"},
                               "sway-ipc, wlr-data-control, virtual-keyboard",
                               "x11, wlr-data-control, virtual-keyboard",
                               {"hotkeys: sway-ipc: sway-ipc refused to start"}, {}, "x11"},
                  kBothPortals},
        std::pair{AssemblyCase{"wlroots, every mechanism refusing", Wayland(kWlroots, "sway", true),
                               {"sway-ipc", "sway-focus", "wlr-data-control", "virtual-keyboard"},
                               "sway-ipc, wlr-data-control, virtual-keyboard", "x11, x11, xtest",
                               {"hotkeys: sway-ipc: sway-ipc refused to start",
                                "clipboard: wlr-data-control: wlr-data-control refused to start",
                                "paste keys: virtual-keyboard: virtual-keyboard refused to start"},
                               {}, "x11"},
                  kNoPortal},
        std::pair{AssemblyCase{"kde", WithBus(Wayland(kKWin, "KDE"), {"org.kde.kglobalaccel", "org.kde.KWin"}), {},
                               "kglobalaccel, wlr-data-control, kde-fake-input",
                               "kglobalaccel, wlr-data-control, kde-fake-input", {}, {}, "kwin"},
                  kBothPortals},
        // KWin does not take the script: X's active window names Xwayland's windows.
        std::pair{AssemblyCase{"kde, the script refused", WithBus(Wayland(kKWin, "KDE"),
                                                                  {"org.kde.kglobalaccel", "org.kde.KWin"}),
                               {"kwin-focus"}, "kglobalaccel, wlr-data-control, kde-fake-input",
                               "kglobalaccel, wlr-data-control, kde-fake-input", {}, {}, "x11"},
                  kBothPortals},
        // KDE's X11 session: X's active window, and KWin is not asked.
        std::pair{AssemblyCase{"kde on x11", WithBus(SessionFacts{}, {"org.kde.kglobalaccel", "org.kde.KWin"}), {},
                               "x11, x11, xtest", "x11, x11, xtest", {}, {}, "x11"},
                  kBothPortals},
        std::pair{AssemblyCase{"kde, fake input not granted", WithBus(Wayland(kKWin, "KDE"), {"org.kde.kglobalaccel"}),
                               {"kde-fake-input"}, "kglobalaccel, wlr-data-control, kde-fake-input",
                               "kglobalaccel, wlr-data-control, xtest",
                               {"paste keys: kde-fake-input: kde-fake-input refused to start"}, {}},
                  kBothPortals},
        // GNOME's own route comes before the shortcuts portal, which is not asked; the
        // RemoteDesktop portal is, and serves Wayland's own windows only. GNOME names none
        // of them: one that has the focus is of unknown kind.
        std::pair{AssemblyCase{"gnome", WithBus(Wayland(kMutter, "GNOME"), {kGnomeMediaKeys}), {}, "gnome-keybindings, x11, portal",
                               "gnome-keybindings, x11, portal", {}, {portal::kRemoteDesktopPortal}, "gnome"},
                  kBothPortals},
        std::pair{AssemblyCase{"gnome without its keybinding schemas", WithBus(Wayland(kMutter, "GNOME"), {kGnomeMediaKeys}),
                               {"gnome-keybindings"}, "gnome-keybindings, x11, portal", "x11, x11, portal",
                               {"hotkeys: gnome-keybindings: gnome-keybindings refused to start"},
                               {portal::kRemoteDesktopPortal}, "gnome"},
                  kBothPortals},
        // XTest reaches no Wayland window, whatever it sends: X's active window alone.
        std::pair{AssemblyCase{"gnome, no portal", WithBus(Wayland(kMutter, "GNOME"), {kGnomeMediaKeys}), {}, "gnome-keybindings, x11, xtest",
                               "gnome-keybindings, x11, xtest", {}, {}},
                  kNoPortal},
        std::pair{AssemblyCase{"gnome, the portal's keyboard refusing", WithBus(Wayland(kMutter, "GNOME"), {kGnomeMediaKeys}),
                               {"portal"}, "gnome-keybindings, x11, portal", "gnome-keybindings, x11, xtest",
                               {"paste keys: portal: portal refused to start"}, {portal::kRemoteDesktopPortal}},
                  kBothPortals},
        // A desktop that names GNOME but runs no media-keys service: its keybindings
        // would never fire, and the shortcuts portal serves.
        std::pair{AssemblyCase{"budgie on wlroots", Wayland(kWlroots, "Budgie:GNOME"), {},
                               "portal, wlr-data-control, virtual-keyboard",
                               "portal, wlr-data-control, virtual-keyboard", {}, {portal::kGlobalShortcutsPortal}},
                  kBothPortals},
        // Neither sway nor KDE nor GNOME: the shortcuts portal; the virtual keyboard
        // comes before the RemoteDesktop portal, which is not asked.
        std::pair{AssemblyCase{"hyprland", Wayland(kWlroots, "Hyprland"), {}, "portal, wlr-data-control, virtual-keyboard",
                               "portal, wlr-data-control, virtual-keyboard", {}, {portal::kGlobalShortcutsPortal}},
                  kBothPortals},
        // A portal without GlobalShortcuts: X11's grabs are the choice, not a fallback.
        std::pair{AssemblyCase{"mutter, a portal without shortcuts", Wayland(kMutter, ""), {}, "x11, x11, portal",
                               "x11, x11, portal", {}, {portal::kGlobalShortcutsPortal, portal::kRemoteDesktopPortal},
                               "gnome"},
                  kRemoteDesktopOnly}),
    [](const testing::TestParamInfo<std::pair<AssemblyCase, PortalOffer>>& param) {
        std::string name;
        for (const char c : std::string(param.param.first.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
}  // namespace vostrel::session
