// The portals' mechanisms as the log and the start's line name them, and the portal
// interfaces they use: the choice of mechanisms asks the portal for their versions.
#pragma once

namespace vostrel::portal {

inline constexpr const char* kHotKeysName = "portal";    // GlobalShortcuts
inline constexpr const char* kPasteKeysName = "portal";  // RemoteDesktop, its keyboard

inline constexpr const char* kGlobalShortcutsPortal = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr const char* kRemoteDesktopPortal = "org.freedesktop.portal.RemoteDesktop";

}  // namespace vostrel::portal
