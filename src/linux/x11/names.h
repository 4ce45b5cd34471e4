// X11's mechanisms as the log and the start's line name them.
#pragma once

namespace vostrel::x11 {

inline constexpr const char* kHotKeysName = "x11";     // XGrabKey
inline constexpr const char* kClipboardName = "x11";   // the CLIPBOARD selection
inline constexpr const char* kPasteKeysName = "xtest";
inline constexpr const char* kFocusName = "x11";       // the active window, else the input focus

}  // namespace vostrel::x11
