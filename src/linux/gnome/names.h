// GNOME's mechanisms as the log and the start's line name them.
#pragma once

namespace vostrel::gnome {

inline constexpr const char* kHotKeysName = "gnome-keybindings";

}  // namespace vostrel::gnome
