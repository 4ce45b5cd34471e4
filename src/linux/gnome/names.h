// GNOME's mechanisms as the log and the start's line name them.
#pragma once

namespace vostrel::gnome {

inline constexpr const char* kHotKeysName = "gnome-keybindings";
// X's focused window where an Xwayland window has the focus, else a Wayland window that
// GNOME does not name
inline constexpr const char* kFocusName = "x11-else-unknown";

// GNOME's settings daemon's media-keys plugin: what runs GNOME's custom keybindings.
inline constexpr const char* kGnomeMediaKeys = "org.gnome.SettingsDaemon.MediaKeys";

}  // namespace vostrel::gnome
