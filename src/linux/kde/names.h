// KDE's mechanisms as the log and the start's line name them.
#pragma once

namespace vostrel::kde {

inline constexpr const char* kHotKeysName = "kglobalaccel";
inline constexpr const char* kPasteKeysName = "kde-fake-input";
inline constexpr const char* kFocusName = "kwin-script";  // the program's script in KWin

}  // namespace vostrel::kde
