// The shared Wayland protocols' mechanisms as the session chooses and makes them.
#pragma once

#include "linux/session/mechanism.h"

namespace vostrel::wayland {

session::ClipboardMechanism ExtDataControl();  // ext-data-control-v1
session::ClipboardMechanism WlrDataControl();  // wlr-data-control-unstable-v1
session::PasteKeysMechanism VirtualKeyboard();  // zwp_virtual_keyboard_v1

}  // namespace vostrel::wayland
