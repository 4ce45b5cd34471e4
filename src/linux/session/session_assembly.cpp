/*
 * Builds a session's services one function at a time and records the outcome in report_. Each
 * Settle call hands report_.started to Choose, so the constructor's calls must keep their order: a
 * later rule reads what the earlier functions really ended up with. A null service pointer means
 * that X11's serves, and the header's accessors turn it into the matching member of parts_.x11().
 */
#include "linux/session/session_assembly.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "linux/common/log.h"
#include "linux/session/focus_routed_keys.h"

namespace vostrel::session {

std::string SessionReport::StartedLine() const {
    return "hotkeys " + started.hotKeys + ", clipboard " + started.clipboard + ", paste keys " + started.keys +
           ", focus " + started.focus;
}

template <class Service>
std::unique_ptr<Service> SessionAssembly::Settle(const std::vector<Mechanism<Service>>& order, const char* function,
                                                 const SessionFacts& facts, std::string SessionChoice::*which) {
    Chosen<Service> chosen = Choose(order, facts, report_.started);
    const std::string x11 = X11Choice().*which;
    report_.chosen.*which = chosen.mechanism != nullptr ? chosen.mechanism->name : x11;
    // Bound without const, so that the reason can be moved into the report once the warning has
    // printed it.
    for (auto& [mechanism, reason] : chosen.passedOver) {
        qCWarning(common::lcSession).noquote() << QStringLiteral("%1: %2 passed over: %3; %4 instead")
                                                      .arg(QLatin1String(function), QString::fromStdString(mechanism),
                                                           QString::fromStdString(reason),
                                                           QString::fromStdString(report_.chosen.*which));
        report_.passedOver.push_back({function, mechanism, std::move(reason)});
    }
    // Put in place before the maker runs, so that both returns of nullptr below leave the report
    // naming X11's.
    report_.started.*which = x11;
    if (chosen.mechanism == nullptr) return nullptr;

    // An empty maker counts as a failed start without a reason; the fallback entry then says "it
    // did not start".
    Made<Service> made = chosen.mechanism->make ? chosen.mechanism->make(parts_) : Made<Service>{nullptr, {}};
    if (made.service != nullptr) {
        report_.started.*which = chosen.mechanism->name;
        // The move must be spelled out: a member of a local is not moved on return by itself, and
        // a unique_ptr cannot be copied.
        return std::move(made.service);
    }
    report_.fallbacks.push_back({function, chosen.mechanism->name, made.failure.empty() ? "it did not start" : made.failure});
    qCWarning(common::lcSession).noquote() << QStringLiteral("%1: %2 did not start (%3); %4 instead")
                                                  .arg(QLatin1String(function), QLatin1String(chosen.mechanism->name),
                                                       QString::fromStdString(report_.fallbacks.back().reason),
                                                       QString::fromStdString(x11));
    return nullptr;
}

SessionAssembly::SessionAssembly(const SessionFacts& facts, const MechanismOrder& order, common::HotKeyPressed pressed,
                                 X11Services x11)
    : parts_(std::move(pressed), std::move(x11)) {
    // Every entry needs a name before the first Settle, because a rule is handed the whole of
    // started, the functions not yet settled included.
    report_.chosen = report_.started = X11Choice();
    hotKeys_ = Settle(order.hotKeys, "hotkeys", facts, &SessionChoice::hotKeys);
    selection_ = Settle(order.clipboard, "clipboard", facts, &SessionChoice::clipboard);
    // The report keeps this mechanism's own name even when the loop below wraps the service in
    // FocusRoutedKeys.
    keys_ = Settle(order.keys, "paste keys", facts, &SessionChoice::keys);
    // A keyboard that does not reach Xwayland's windows serves Wayland's own; Xwayland's
    // keep XTest, chosen for each paste by where the focus is.
    for (const PasteKeysMechanism& mechanism : order.keys)
        if (keys_ != nullptr && report_.started.keys == mechanism.name && !mechanism.reachesXwayland)
            keys_ = std::make_unique<FocusRoutedKeys>(parts_.x11().keys, std::move(keys_), parts_.x11().xWindowFocused);
    focus_ = Settle(order.focus, "focus", facts, &SessionChoice::focus);
    qCDebug(common::lcSession).noquote() << "chosen:" << QString::fromStdString(report_.chosen.hotKeys)
                                         << QString::fromStdString(report_.chosen.clipboard)
                                         << QString::fromStdString(report_.chosen.keys)
                                         << QString::fromStdString(report_.chosen.focus);
}

SessionAssembly::~SessionAssembly() {
    // The services go before the parts they hold.
    focus_.reset();
    keys_.reset();
    selection_.reset();
    hotKeys_.reset();
}

void LogStart(const SessionReport& report) {
    const std::string line = report.StartedLine();
    // The environment variable is looked at only when the category hides info, so the line comes
    // out at most once. Any value turns the printing on, an empty one too.
    if (common::lcStart().isInfoEnabled())
        qCInfo(common::lcStart, "%s", line.c_str());
    else if (std::getenv("VOSTREL_SHOW_MECHANISMS") != nullptr)
        std::fprintf(stderr, "vostrel: %s\n", line.c_str());
}

}  // namespace vostrel::session
