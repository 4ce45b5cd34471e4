// Hotkeys in the words of sway's bindings: the key combination for a stored hotkey
// ("Ctrl+Shift+F2"), and the combinations that the user's configuration binds already.
// Plain code over text, but for the reading of included files; key names are xkb keysym
// names.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vostrel::sway {

// The combination sway binds for the hotkey service's modifiers (kModAlt, kModControl,
// kModShift) and a Windows key code: modifiers, then the key's unshifted keysym name.
// Empty when the key code has no keysym.
std::string SwayCombo(std::uint32_t modifiers, std::uint8_t vk);

// A combination as sway compares them: modifier names of every spelling sway accepts in
// one order, the key as its keysym (names compared without regard to case, as sway
// does). Empty when the key is not a keysym name.
std::string NormalCombo(const std::string& combo);

// A file of the configuration: its real path (links resolved), the folder that its
// relative include lines start from, and its text.
struct SwayConfigFile {
    std::string path;
    std::string folder;
    std::string text;
};

// Reads the files that an include line names, its argument given with the
// configuration's variables put in: in the order found, those that exist.
using IncludeReader = std::function<std::vector<SwayConfigFile>(const std::string& argument,
                                                                const std::string& folder)>;

// The normal combinations that the configuration's bindsym lines bind in the default
// mode (bindings of other modes, bindcode lines and what unbindsym takes back excepted),
// with its variables ($mod) put in, following its include lines as sway does: a file
// that has been read already (the main one included) is not read again.
std::set<std::string> BoundCombos(const SwayConfigFile& config, const IncludeReader& readIncluded);

// The files an include line names, as sway finds them: quotes, a leading ~ and
// environment variables ($NAME, ${NAME}) expanded, wildcards matched, a relative path
// taken from the including file's folder. Nothing in the program changes and nothing is
// printed: an argument that would run a command, or asks for any other ${...} form
// (${X:=v} would set X, ${X:?m} print m), names nothing. Each file's path is its real
// path, its folder that path's folder.
std::vector<SwayConfigFile> ReadIncludedFiles(const std::string& argument, const std::string& folder);

// The configuration file that sway's command line (arguments[0] the program) names with
// -c or --config, read as sway's getopt_long reads it: grouped short options (-dc FILE),
// the value in the same word (-cFILE, --config=FILE) or the next, an abbreviation of
// --config, -D's value skipped, the last one counting, nothing after "--". Empty when
// there is none.
std::string SwayConfigArgument(const std::vector<std::string>& arguments);

}  // namespace vostrel::sway
