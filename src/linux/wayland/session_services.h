// The services of a Wayland session, made for the mechanisms chosen at start. Each maker
// returns nullptr for the X11 mechanism, or when its mechanism cannot start: the program
// then keeps the X11 service for that function.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/system.h"
#include "linux/selection_owner.h"
#include "linux/wayland/session_choice.h"

namespace vostrel::wayland {

class WaylandDisplay;

// Reports a press of a registered hotkey with its identifier, on the user-interface
// thread.
using HotKeyPressed = std::function<void(std::int32_t id)>;

// Tells which slot (1 to 5) a hotkey identifier stands for, 0 for none: for mechanisms
// whose bindings run the paste command of a slot rather than report the identifier.
using SlotOfHotKey = std::function<int(std::int32_t id)>;

std::unique_ptr<IHotKeyService> MakeHotKeyService(HotKeyMechanism mechanism, HotKeyPressed pressed,
                                                  SlotOfHotKey slotOf = {});

// display: the program's connection to the compositor, for the protocols that need one
// (nullptr outside a Wayland session).
std::unique_ptr<IKeyInjector> MakeKeyInjector(PasteKeysMechanism mechanism, WaylandDisplay* display);

std::unique_ptr<SelectionOwner> MakeSelectionOwner(ClipboardMechanism mechanism);

}  // namespace vostrel::wayland
