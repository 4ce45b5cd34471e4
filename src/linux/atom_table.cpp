#include "atom_table.h"

namespace vostrel::x11 {

namespace {

char16_t Folded(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
    return c;
}

bool SameName(TextView a, TextView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

}  // namespace

std::uint16_t AtomTable::GlobalAddAtom(TextView name) {
    if (name.empty()) return 0;
    for (auto& [atom, entry] : atoms_) {
        if (SameName(entry.name, name)) {
            ++entry.references;
            return atom;
        }
    }
    // The lowest free value, so that a name given up and added again may come back
    // with another atom, as in the system's table.
    for (std::uint32_t candidate = kFirstAtom; candidate <= kLastAtom; ++candidate) {
        const auto atom = static_cast<std::uint16_t>(candidate);
        if (atoms_.count(atom) == 0) {
            atoms_.emplace(atom, Entry{Text(name), 1});
            return atom;
        }
    }
    return 0;
}

std::uint16_t AtomTable::GlobalDeleteAtom(std::uint16_t atom) {
    const auto found = atoms_.find(atom);
    if (found == atoms_.end()) return atom;
    if (--found->second.references == 0) atoms_.erase(found);
    return 0;
}

int AtomTable::References(std::uint16_t atom) const {
    const auto found = atoms_.find(atom);
    return found == atoms_.end() ? 0 : found->second.references;
}

}  // namespace vostrel::x11
