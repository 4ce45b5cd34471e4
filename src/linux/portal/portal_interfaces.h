// The portal interfaces that the program uses, by name: the choice of mechanisms asks the
// portal for their versions, the mechanisms call them.
#pragma once

namespace vostrel::portal {

inline constexpr const char* kGlobalShortcutsPortal = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr const char* kRemoteDesktopPortal = "org.freedesktop.portal.RemoteDesktop";

}  // namespace vostrel::portal
