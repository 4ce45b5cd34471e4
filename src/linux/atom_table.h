// The program's own atom table, standing for the system's global one: string atoms
// from 0xC000 up, one reference count per name, names compared without regard to case.
#pragma once

#include <cstdint>
#include <map>

#include "system.h"

namespace vostrel::x11 {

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
        Text name;
        int references = 0;
    };
    static constexpr std::uint32_t kFirstAtom = 0xC000;
    static constexpr std::uint32_t kLastAtom = 0xFFFF;

    std::map<std::uint16_t, Entry> atoms_;
};

}  // namespace vostrel::x11
