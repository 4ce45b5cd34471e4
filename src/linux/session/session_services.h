// The program's makers of a Wayland session's mechanisms (for SessionAssembly): each
// gives its service when it starts, and why not when it does not.
#pragma once

#include "linux/common/hotkey_callbacks.h"
#include "linux/session/session_assembly.h"

namespace vostrel::session {

// pressed: a press of a registered hotkey. The connection to the compositor that the paste
// keys need is made with them and lives as long as the makers.
MechanismMakers ProgramMakers(common::HotKeyPressed pressed);

}  // namespace vostrel::session
