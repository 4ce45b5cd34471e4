// Hotkeys in the words of sway's bindings: the key combination for a stored hotkey
// ("Ctrl+Shift+F2"), and the combinations that the user's configuration binds already.
// Plain code over text; key names are xkb keysym names.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vostrel::wayland {

// The combination sway binds for the hotkey service's modifiers (kModAlt, kModControl,
// kModShift) and a Windows key code: modifiers, then the key's unshifted keysym name.
// Empty when the key code has no keysym.
std::string SwayCombo(std::uint32_t modifiers, std::uint8_t vk);

// A combination as sway compares them: modifier names of every spelling sway accepts in
// one order, the key as its keysym (names compared without regard to case, as sway
// does). Empty when the key is not a keysym name.
std::string NormalCombo(const std::string& combo);

// Reads the files an include line names (a pattern, relative to the including file's
// folder unless absolute, with a leading ~ for the home folder): their texts.
using IncludeReader = std::function<std::vector<std::string>(const std::string& pattern)>;

// The normal combinations that the configuration's bindsym lines bind in the default
// mode (bindings of other modes, bindcode lines and what unbindsym takes back excepted),
// with its variables ($mod) put in, following its include lines.
std::set<std::string> BoundCombos(const std::string& config, const IncludeReader& readIncluded);

}  // namespace vostrel::wayland
