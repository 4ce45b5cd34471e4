/*
 * Works out the choice for every function without making a service. ChooseMechanisms starts from
 * X11's names and overwrites them one by one, handing the choice so far to the next call, so its
 * calls must keep their order.
 */
#include "linux/session/session_choice.h"

#include "linux/x11/names.h"

namespace vostrel::session {

namespace {

template <class Service>
std::string Settle(const std::vector<Mechanism<Service>>& order, const char* function, const char* x11,
                   const SessionFacts& facts, const SessionChoice& soFar, std::vector<PassedOver>& passedOver) {
    Chosen<Service> chosen = Choose(order, facts, soFar);
    for (auto& [mechanism, reason] : chosen.passedOver) passedOver.push_back({function, mechanism, std::move(reason)});
    return chosen.mechanism != nullptr ? chosen.mechanism->name : x11;
}

}  // namespace

SessionChoice X11Choice() {
    return {x11::kHotKeysName, x11::kClipboardName, x11::kPasteKeysName, x11::kFocusName};
}

ChoiceOfAll ChooseMechanisms(const SessionFacts& facts, const MechanismOrder& order) {
    ChoiceOfAll all;
    all.chosen = X11Choice();
    // The call reads all.chosen by reference and the result is assigned after it returns, so the
    // rules for hotkeys still see X11's name in this entry.
    all.chosen.hotKeys = Settle(order.hotKeys, "hotkeys", x11::kHotKeysName, facts, all.chosen, all.passedOver);
    all.chosen.clipboard = Settle(order.clipboard, "clipboard", x11::kClipboardName, facts, all.chosen, all.passedOver);
    all.chosen.keys = Settle(order.keys, "paste keys", x11::kPasteKeysName, facts, all.chosen, all.passedOver);
    all.chosen.focus = Settle(order.focus, "focus", x11::kFocusName, facts, all.chosen, all.passedOver);
    return all;
}

}  // namespace vostrel::session
