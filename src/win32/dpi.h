// Pixel density: the layout is given at 96 dpi and scaled to the window's density when
// the window is created.
#pragma once

#include "win32/win32_base.h"

namespace vostrel::win32 {

// The window's density where the system reports it per window (Windows 10 1607 and
// later), else the screen's.
int WindowDpi(HWND window);

// A length of the 96-dpi layout at the given density.
inline int Scale(int value, int dpi) { return ::MulDiv(value, dpi, 96); }

// Grows a client rectangle to the window rectangle for the style, at the given density.
void AdjustFrameForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace vostrel::win32
