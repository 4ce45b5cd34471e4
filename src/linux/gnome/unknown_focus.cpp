/*
 * Returns a callable that asks xWindowFocused anew at each call, so the answer follows the focus
 * as it moves.
 */
#include "linux/gnome/unknown_focus.h"

#include <utility>

namespace vostrel::gnome {

std::function<common::FocusedWindow()> XWindowElseUnknown(std::function<common::FocusedWindow()> xFocus,
                                                          std::function<bool()> xWindowFocused) {
    return [xFocus = std::move(xFocus), xWindowFocused = std::move(xWindowFocused)] {
        // xFocus may be empty, xWindowFocused may not: calling an empty std::function throws.
        if (xWindowFocused()) return xFocus ? xFocus() : common::FocusedWindow{};
        common::FocusedWindow window;
        window.kindUnknown = true;
        return window;
    };
}

}  // namespace vostrel::gnome
