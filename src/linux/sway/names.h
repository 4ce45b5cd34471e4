// sway's mechanisms as the log and the start's line name them.
#pragma once

namespace vostrel::sway {

inline constexpr const char* kHotKeysName = "sway-ipc";  // run-time bindings
inline constexpr const char* kFocusName = "sway-ipc";    // the focused node of its tree

}  // namespace vostrel::sway
