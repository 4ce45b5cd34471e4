#include "linux/session/session_assembly.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "linux/common/log.h"
#include "linux/gnome/focus_routed_keys.h"

namespace vostrel::session {

namespace {

// The session's service when it started; else nullptr, and the fallback in the report.
template <class Service, class Mechanism>
std::unique_ptr<Service> MakeOrFallBack(const std::function<Made<Service>(Mechanism)>& make, Mechanism chosen,
                                        Mechanism x11, const char* function, Mechanism& started,
                                        std::vector<SessionReport::Fallback>& fallbacks) {
    started = x11;
    if (chosen == x11) return nullptr;
    Made<Service> made = make ? make(chosen) : Made<Service>{nullptr, "no maker"};
    if (made.service != nullptr) {
        started = chosen;
        return std::move(made.service);
    }
    fallbacks.push_back({function, Name(chosen), made.failure.empty() ? "it did not start" : made.failure});
    qCWarning(common::lcSession).noquote() << QStringLiteral("%1: %2 did not start (%3); %4 instead")
                                                  .arg(QLatin1String(function), QLatin1String(Name(chosen)),
                                                       QString::fromStdString(fallbacks.back().reason),
                                                       QLatin1String(Name(x11)));
    return nullptr;
}

}  // namespace

std::string SessionReport::StartedLine() const {
    return std::string("hotkeys ") + Name(started.hotKeys) + ", clipboard " + Name(started.clipboard) +
           ", paste keys " + Name(started.keys) + ", focus " + Name(started.focus);
}

SessionAssembly::SessionAssembly(const SessionFacts& facts, MechanismMakers makers, X11Services x11)
    : makers_(std::move(makers)), x11_(std::move(x11)) {
    report_.chosen = ChooseMechanisms(facts);
    if (!report_.chosen.hotKeysPassedOver.empty())
        qCWarning(common::lcSession).noquote() << QStringLiteral("hotkeys: %1; %2 instead")
                                                      .arg(QString::fromStdString(report_.chosen.hotKeysPassedOver),
                                                           QLatin1String(Name(report_.chosen.hotKeys)));
    qCDebug(common::lcSession).noquote() << "chosen:" << Name(report_.chosen.hotKeys) << Name(report_.chosen.clipboard)
                                         << Name(report_.chosen.keys);
    hotKeys_ = MakeOrFallBack(makers_.hotKeys, report_.chosen.hotKeys, HotKeyMechanism::X11Grab, "hotkeys",
                              report_.started.hotKeys, report_.fallbacks);
    selection_ = MakeOrFallBack(makers_.clipboard, report_.chosen.clipboard, ClipboardMechanism::X11Selection,
                                "clipboard", report_.started.clipboard, report_.fallbacks);
    keys_ = MakeOrFallBack(makers_.keys, report_.chosen.keys, PasteKeysMechanism::XTest, "paste keys",
                           report_.started.keys, report_.fallbacks);
    // KWin advertises fake input only to a program that a desktop entry grants it: without
    // one the choice passes it by, and the paste reaches Xwayland's windows alone.
    if (report_.chosen.hotKeys == HotKeyMechanism::KGlobalAccel && report_.chosen.keys == PasteKeysMechanism::XTest)
        qCWarning(common::lcSession, "paste keys: KWin offers this program no fake input (no desktop entry grants "
                                     "org_kde_kwin_fake_input to its executable's path); xtest, which reaches Xwayland's "
                                     "windows only");
    // The RemoteDesktop portal is the way into Wayland's own windows (GNOME); Xwayland's
    // windows keep XTest, chosen for each paste by where the focus is.
    if (report_.started.keys == PasteKeysMechanism::RemoteDesktopPortal)
        keys_ = std::make_unique<gnome::FocusRoutedKeys>(x11_.keys, std::move(keys_), x11_.xWindowFocused);
    // The focus's source: where none starts, X's active window (through Xwayland), which the
    // paste target asks when this one is empty.
    report_.started.focus = FocusMechanism::X11ActiveWindow;
    if (report_.chosen.focus == FocusMechanism::SwayTree) {
        if (makers_.swayFocus) focusedApplication_ = makers_.swayFocus();
        if (!focusedApplication_)
            qCWarning(common::lcSession).noquote()
                << QStringLiteral("focus: %1 follows sway's events on the subscription of sway's hotkeys, which did not "
                                  "start; %2 instead")
                       .arg(QLatin1String(Name(FocusMechanism::SwayTree)), QLatin1String(Name(FocusMechanism::X11ActiveWindow)));
    } else if (report_.chosen.focus == FocusMechanism::KWinScript && makers_.kwinFocus)
        focusedApplication_ = makers_.kwinFocus();
    if (focusedApplication_) report_.started.focus = report_.chosen.focus;
    // Only where the portal's keystroke reaches the Wayland windows: XTest alone reaches
    // none of them, whatever keystroke it sends.
    if (report_.chosen.focus == FocusMechanism::XWindowElseUnknown &&
        report_.started.keys == PasteKeysMechanism::RemoteDesktopPortal)
        report_.started.focus = report_.chosen.focus;
}

SessionAssembly::~SessionAssembly() {
    // The services go before what the makers hold.
    keys_.reset();
    selection_.reset();
    hotKeys_.reset();
}

void LogStart(const SessionReport& report) {
    const std::string line = report.StartedLine();
    if (common::lcStart().isInfoEnabled())
        qCInfo(common::lcStart, "%s", line.c_str());
    else if (std::getenv("VOSTREL_SHOW_MECHANISMS") != nullptr)
        std::fprintf(stderr, "vostrel: %s\n", line.c_str());
}

}  // namespace vostrel::session
