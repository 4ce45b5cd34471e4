#include "linux/kde/kde_mechanisms.h"

#include "linux/kde/kde_fake_input.h"
#include "linux/kde/kglobalaccel_hotkeys.h"
#include "linux/kde/kwin_focus.h"
#include "linux/kde/names.h"
#include "linux/wayland/wayland_display.h"

namespace vostrel::kde {

namespace {

constexpr const char* kGlobalAccel = "org.kde.kglobalaccel";

}  // namespace

session::HotKeysMechanism HotKeys() {
    session::HotKeysMechanism mechanism;
    mechanism.name = kHotKeysName;
    // Installed KDE libraries make the service startable on any desktop: it serves keys
    // only inside KDE's compositor.
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        return session::Offer{facts.OnBus(kGlobalAccel) || (facts.Startable(kGlobalAccel) && facts.DesktopIs("KDE")), {}};
    };
    mechanism.make = [](session::SessionParts& parts) -> session::Made<IHotKeyService> {
        if (auto service = KGlobalAccelHotKeys::Create(parts.pressed())) return {std::move(service), {}};
        return {nullptr, "org.kde.kglobalaccel does not answer on the session bus"};
    };
    return mechanism;
}

session::PasteKeysMechanism PasteKeys() {
    session::PasteKeysMechanism mechanism;
    mechanism.name = kPasteKeysName;
    // KWin advertises fake input only to a program that a desktop entry grants it: without
    // one the choice passes it by, and X11's keys reach Xwayland's windows alone.
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice& soFar) {
        if (facts.HasGlobal("org_kde_kwin_fake_input")) return session::Offer{true, {}};
        if (soFar.hotKeys != kHotKeysName) return session::Offer{};
        return session::Offer{false, "KWin offers this program no fake input (no desktop entry grants "
                                     "org_kde_kwin_fake_input to its executable's path)"};
    };
    mechanism.make = [](session::SessionParts& parts) -> session::Made<IKeyInjector> {
        std::shared_ptr<wayland::WaylandDisplay> display = parts.Shared<wayland::WaylandDisplay>();
        if (!display->ok()) return {nullptr, "no connection to the Wayland compositor"};
        return session::Started<IKeyInjector>(std::make_unique<KdeFakeInputKeys>(*display),
                                              "KWin did not give this program fake input (no desktop entry grants "
                                              "org_kde_kwin_fake_input to its executable's path)");
    };
    return mechanism;
}

session::FocusMechanism Focus() {
    session::FocusMechanism mechanism;
    mechanism.name = kFocusName;
    // Only in KWin's Wayland session: in its X11 session X's active window tells.
    mechanism.offered = [](const session::SessionFacts& facts, const session::SessionChoice&) {
        return session::Offer{facts.OnBus("org.kde.KWin"), {}};
    };
    mechanism.make = [](session::SessionParts&) -> session::Made<session::FocusSource> {
        std::shared_ptr<KWinFocus> focus = KWinFocus::Start();
        if (focus == nullptr) return {nullptr, "KWin did not run the program's script"};
        return {std::make_unique<session::FocusSource>([focus] { return focus->Focused(); }), {}};
    };
    return mechanism;
}

}  // namespace vostrel::kde
