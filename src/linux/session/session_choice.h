// Which mechanism serves each of the functions that reach outside the program's window
// (global hotkeys, the clipboard, the paste keystroke, the focused window's application
// for the keystroke a terminal pastes on), chosen once at start from what the session
// offers: for each function the first mechanism of its order that the session offers,
// X11's where it offers none (and in every X11 session). Plain code over the facts that
// the backend gathers.
#pragma once

#include <string>
#include <vector>

#include "linux/session/mechanism.h"

namespace vostrel::session {

// A mechanism that the desktop points to but that the session does not offer, and why.
struct PassedOver {
    std::string function;   // "hotkeys", "clipboard", "paste keys", "focus"
    std::string mechanism;
    std::string reason;
};

template <class Service>
struct Chosen {
    const Mechanism<Service>* mechanism = nullptr;  // nullptr: X11's
    std::vector<std::pair<std::string, std::string>> passedOver;  // mechanism, reason
};

// The first mechanism of the order that the session offers, asked in order: a rule after
// the offered one is not asked (the portal is asked only where the choice comes to it).
template <class Service>
Chosen<Service> Choose(const std::vector<Mechanism<Service>>& order, const SessionFacts& facts,
                       const SessionChoice& soFar) {
    Chosen<Service> chosen;
    if (!facts.wayland) return chosen;
    for (const Mechanism<Service>& mechanism : order) {
        Offer offer = mechanism.offered ? mechanism.offered(facts, soFar) : Offer{};
        if (offer.offered) {
            chosen.mechanism = &mechanism;
            break;
        }
        if (!offer.passedOver.empty()) chosen.passedOver.emplace_back(mechanism.name, std::move(offer.passedOver));
    }
    return chosen;
}

// X11's mechanisms' names, for each function.
SessionChoice X11Choice();

struct ChoiceOfAll {
    SessionChoice chosen;
    std::vector<PassedOver> passedOver;
};

// Every function's choice, as it falls where every chosen mechanism starts.
ChoiceOfAll ChooseMechanisms(const SessionFacts& facts, const MechanismOrder& order);

}  // namespace vostrel::session
