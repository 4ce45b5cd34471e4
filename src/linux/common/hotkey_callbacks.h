// The callbacks through which every hotkey service reaches the program.
#pragma once

#include <cstdint>
#include <functional>

namespace vostrel::common {

// A press of a registered hotkey, reported with its identifier on the user-interface
// thread.
using HotKeyPressed = std::function<void(std::int32_t id)>;

// Which slot (1 to kSlotCount) a hotkey identifier stands for, 0 for none: for services
// whose bindings run the paste command of a slot rather than report the identifier. The
// program's is SlotOfAtom (atom_table.h).
using SlotOfHotKey = std::function<int(std::int32_t id)>;

}  // namespace vostrel::common
