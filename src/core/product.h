// The product's name and version, as the window's caption and its version field show them.
#pragma once

namespace vostrel {

inline constexpr char16_t kApplicationTitle[] = u"Vostrel";
#ifndef VOSTREL_VERSION
#error "VOSTREL_VERSION, the product's version, comes from the build (the top CMakeLists.txt)"
#endif
inline constexpr char16_t kVersionText[] = u"" VOSTREL_VERSION;

}  // namespace vostrel
