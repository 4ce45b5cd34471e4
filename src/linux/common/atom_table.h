// The program's own atom table, standing for the system's global one: string atoms
// from kFirstAtom (0xC000) up, one reference count per name, names compared without regard to case.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "core/system.h"

namespace vostrel::common {

// The first atom the table hands out. The program adds its slots' names before any other,
// in slot order (at the first save), so slot N's identifier is kFirstAtom + N - 1.
inline constexpr std::uint16_t kFirstAtom = 0xC000;

// The slot (1 to kSlotCount) whose identifier the atom is, by that order; 0 for none. The
// one answer to "which slot is this hotkey identifier?", for the log and for every hotkey
// service that names or binds a slot (sway, kglobalaccel, GNOME's keybindings).
int SlotOfAtom(std::int32_t id);

class AtomTable : public IAtomTable {
public:
    // 0 when the table is full or the name is empty.
    std::uint16_t GlobalAddAtom(TextView name) override;
    // 0 on success; the atom itself when it is not in the table.
    std::uint16_t GlobalDeleteAtom(std::uint16_t atom) override;

    // References held for an atom (0 when it is not in the table).
    int References(std::uint16_t atom) const;

private:
    struct Entry {
        Text key;  // the name, folded to upper case
        int references = 0;
    };
    static constexpr std::uint32_t kEnd = 0x10000;

    std::map<std::uint16_t, Entry> atoms_;
    std::map<Text, std::uint16_t> byName_;
    std::set<std::uint16_t> freed_;      // given back, below next_
    std::uint32_t next_ = kFirstAtom;    // never handed out yet from here on
};

}  // namespace vostrel::common
