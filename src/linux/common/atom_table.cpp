/*
 * Gives names numbers and takes a number back once its last reference is gone. Three containers
 * change together: atoms_ finds an entry by number, byName_ finds the number by folded name, and
 * freed_ keeps returned numbers for reuse. Each number from kFirstAtom up to next_ is in either
 * atoms_ or freed_.
 */
#include "linux/common/atom_table.h"

#include "core/shortcut.h"

namespace vostrel::common {

namespace {

Text Folded(TextView name) {
    Text folded(name);
    for (char16_t& c : folded)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return folded;
}

}  // namespace

int SlotOfAtom(std::int32_t id) {
    const std::int32_t slot = id - kFirstAtom + 1;
    return slot >= 1 && slot <= kSlotCount ? static_cast<int>(slot) : 0;
}

std::uint16_t AtomTable::GlobalAddAtom(TextView name) {
    if (name.empty()) return 0;
    Text key = Folded(name);
    if (const auto found = byName_.find(key); found != byName_.end()) {
        ++atoms_[found->second].references;
        return found->second;
    }
    // The lowest free value, so that a name given up and added again may come back with
    // another atom, as in the system's table.
    std::uint16_t atom = 0;
    // Freed numbers all lie below next_, so they go first: with 0xC000 to 0xC002 handed out and
    // 0xC001 deleted, the next new name gets 0xC001.
    if (!freed_.empty()) {
        atom = *freed_.begin();
        freed_.erase(freed_.begin());
    } else if (next_ < kEnd) {
        atom = static_cast<std::uint16_t>(next_++);
    } else {
        return 0;
    }
    byName_.emplace(key, atom);
    atoms_.emplace(atom, Entry{std::move(key), 1});
    return atom;
}

std::uint16_t AtomTable::GlobalDeleteAtom(std::uint16_t atom) {
    const auto found = atoms_.find(atom);
    if (found == atoms_.end()) return atom;
    if (--found->second.references == 0) {
        // The key belongs to the entry, so byName_ must be cleared before the entry is erased.
        byName_.erase(found->second.key);
        atoms_.erase(found);
        freed_.insert(atom);
    }
    return 0;
}

int AtomTable::References(std::uint16_t atom) const {
    const auto found = atoms_.find(atom);
    return found == atoms_.end() ? 0 : found->second.references;
}

}  // namespace vostrel::common
