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

#include "linux/gnome/names.h"
#include "linux/portal/names.h"
#include "linux/session/mechanism_order.h"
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

std::string Line(const SessionChoice& choice) { return choice.hotKeys + ", " + choice.clipboard + ", " + choice.keys; }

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
    // The program's order, with its rules; each maker a fake but GNOME's focus, which is
    // plain code over X's.
    MechanismOrder order = ProgramOrder();
    const auto failure = [](const std::string& mechanism) { return mechanism + " refused to start"; };
    for (HotKeysMechanism& m : order.hotKeys)
        m.make = [&, name = std::string(m.name)](SessionParts&) -> Made<IHotKeyService> {
            made.push_back(name);
            if (c.fails.count(name) != 0) return {nullptr, failure(name)};
            return {std::make_unique<FakeHotKeys>(name), {}};
        };
    for (ClipboardMechanism& m : order.clipboard)
        m.make = [&, name = std::string(m.name)](SessionParts&) -> Made<common::SelectionOwner> {
            made.push_back(name);
            if (c.fails.count(name) != 0) return {nullptr, failure(name)};
            return {std::make_unique<FakeSelection>(name), {}};
        };
    for (PasteKeysMechanism& m : order.keys)
        m.make = [&, name = std::string(m.name)](SessionParts&) -> Made<IKeyInjector> {
            made.push_back("keys " + name);
            if (c.fails.count(name) != 0) return {nullptr, failure(name)};
            return {std::make_unique<FakeKeys>(name, keyLog), {}};
        };
    const std::map<std::string, std::pair<std::string, Text>> focusFakes{
        {"sway-ipc", {"sway-focus", u"sway's events"}}, {"kwin-script", {"kwin-focus", u"kwin's report"}}};
    for (FocusMechanism& m : order.focus) {
        const auto fake = focusFakes.find(m.name);
        if (fake == focusFakes.end()) continue;
        m.make = [&, fake = fake->second](SessionParts&) -> Made<FocusSource> {
            made.push_back(fake.first);
            if (c.fails.count(fake.first) != 0) return {nullptr, failure(fake.first)};
            return {std::make_unique<FocusSource>([fake] { return common::FocusedWindow{{fake.second}, 42}; }), {}};
        };
    }
    FakeHotKeys xHotKeys("x11");
    FakeSelection xSelection("x11");
    FakeKeys xKeys("xtest", keyLog);
    bool xWindowFocused = false;

    const SessionAssembly session(facts, order, [](std::int32_t) {},
                                  {xHotKeys, xSelection, xKeys, [] { return common::FocusedWindow{{u"x's focus"}}; },
                                   [&xWindowFocused] { return xWindowFocused; }, {}});
    const SessionReport& report = session.report();

    EXPECT_EQ(Line(report.chosen), c.chosen);
    EXPECT_EQ(Line(report.started), c.started);
    EXPECT_EQ(report.StartedLine(), "hotkeys " + report.started.hotKeys + ", clipboard " + report.started.clipboard +
                                        ", paste keys " + report.started.keys + ", focus " + report.started.focus);
    std::vector<std::string> fallbacks;
    for (const SessionReport::Fallback& fallback : report.fallbacks)
        fallbacks.push_back(fallback.function + ": " + fallback.mechanism + ": " + fallback.reason);
    EXPECT_EQ(fallbacks, c.fallbacks);
    EXPECT_EQ(asked, c.portalAsked) << "the portal is asked only where the choice comes to it";

    // What serves each function is what started; X11's never goes through a maker.
    for (const std::string& mechanism : made) EXPECT_NE(mechanism.rfind("x11", 0), 0u) << mechanism;
    EXPECT_EQ(dynamic_cast<FakeHotKeys&>(session.hotKeys()).name, report.started.hotKeys);
    EXPECT_EQ(dynamic_cast<FakeSelection&>(session.selection()).name, report.started.clipboard);
    EXPECT_EQ(session.xClipboard(), report.started.clipboard == "x11");
    // sway's events or KWin's script tell which window has the focus; elsewhere X's
    // focused window does. KWin is asked to run the script only in its own Wayland session.
    const auto wasMade = [&made](const char* name) { return std::find(made.begin(), made.end(), name) != made.end(); };
    EXPECT_EQ(wasMade("kwin-focus"), facts.wayland && !facts.swaySocket && facts.busNames.count("org.kde.KWin") != 0);
    EXPECT_EQ(wasMade("sway-focus"), facts.wayland && facts.swaySocket);
    if (wasMade("sway-focus")) {
        const auto hotKeys = std::find(made.begin(), made.end(), "sway-ipc");
        EXPECT_LT(hotKeys - made.begin(), std::find(made.begin(), made.end(), "sway-focus") - made.begin())
            << "sway's focus was asked for before sway's hotkeys were made";
    }
    const common::FocusedWindow focused = session.focusedApplication()();
    const std::string focus = focused.kindUnknown                                      ? "gnome"
                              : focused.names == std::vector<Text>{u"sway's events"} ? "sway"
                              : focused.names == std::vector<Text>{u"kwin's report"} ? "kwin"
                              : focused.names == std::vector<Text>{u"x's focus"}     ? "x11"
                                                                                      : "?";
    EXPECT_EQ(focus, c.focus);
    // The start's line names the source that answers.
    const std::map<std::string, std::string> focusNames{{"sway", "sway-ipc"}, {"kwin", "kwin-script"}, {"x11", "x11"},
                                                          {"gnome", "x11-else-unknown"}};
    EXPECT_EQ(report.started.focus, focusNames.at(c.focus));
    // The paste keys: the portal's only for Wayland's own windows, XTest for Xwayland's.
    session.keys().KeybdEvent(kVkV, 0, 0, 0);
    session.keys().KeybdEvent(kVkV, 0, kKeyEventKeyUp, 0);
    xWindowFocused = true;
    session.keys().KeybdEvent(kVkV, 0, 0, 0);
    session.keys().KeybdEvent(kVkV, 0, kKeyEventKeyUp, 0);
    const std::string started = report.started.keys;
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
                               {"hotkeys: sway-ipc: sway-ipc refused to start", "focus: sway-ipc: sway-focus refused to start"},
                               {}, "x11"},
                  kBothPortals},
        std::pair{AssemblyCase{"wlroots, every mechanism refusing", Wayland(kWlroots, "sway", true),
                               {"sway-ipc", "sway-focus", "wlr-data-control", "virtual-keyboard"},
                               "sway-ipc, wlr-data-control, virtual-keyboard", "x11, x11, xtest",
                               {"hotkeys: sway-ipc: sway-ipc refused to start",
                                "clipboard: wlr-data-control: wlr-data-control refused to start",
                                "paste keys: virtual-keyboard: virtual-keyboard refused to start",
                                "focus: sway-ipc: sway-focus refused to start"},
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
                               "kglobalaccel, wlr-data-control, kde-fake-input",
                               {"focus: kwin-script: kwin-focus refused to start"}, {}, "x11"},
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
        std::pair{AssemblyCase{"gnome", WithBus(Wayland(kMutter, "GNOME"), {gnome::kGnomeMediaKeys}), {}, "gnome-keybindings, x11, portal",
                               "gnome-keybindings, x11, portal", {}, {portal::kRemoteDesktopPortal}, "gnome"},
                  kBothPortals},
        std::pair{AssemblyCase{"gnome without its keybinding schemas", WithBus(Wayland(kMutter, "GNOME"), {gnome::kGnomeMediaKeys}),
                               {"gnome-keybindings"}, "gnome-keybindings, x11, portal", "x11, x11, portal",
                               {"hotkeys: gnome-keybindings: gnome-keybindings refused to start"},
                               {portal::kRemoteDesktopPortal}, "gnome"},
                  kBothPortals},
        // XTest reaches no Wayland window, whatever it sends: X's active window alone.
        std::pair{AssemblyCase{"gnome, no portal", WithBus(Wayland(kMutter, "GNOME"), {gnome::kGnomeMediaKeys}), {}, "gnome-keybindings, x11, xtest",
                               "gnome-keybindings, x11, xtest", {}, {}},
                  kNoPortal},
        std::pair{AssemblyCase{"gnome, the portal's keyboard refusing", WithBus(Wayland(kMutter, "GNOME"), {gnome::kGnomeMediaKeys}),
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
