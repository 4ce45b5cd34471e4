// The shared Wayland protocols' mechanisms as the log and the start's line name them.
#pragma once

namespace vostrel::wayland {

inline constexpr const char* kExtDataControlName = "ext-data-control";
inline constexpr const char* kWlrDataControlName = "wlr-data-control";
inline constexpr const char* kVirtualKeyboardName = "virtual-keyboard";

}  // namespace vostrel::wayland
