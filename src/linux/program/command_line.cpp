/*
 * Sorts the arguments into start, paste or usage, and derives from the display the bus name by
 * which a paste command finds the running copy.
 */
#include "linux/program/command_line.h"

#include <cstring>

#include "core/shortcut.h"
#include "linux/common/instance_lock.h"

namespace vostrel::program {

static_assert(kSlotCount == 5, "the usage line names the slots");
const char kUsageLine[] = "usage: vostrel [--verbose] | vostrel --paste N   (N: the slot, 1 to 5)\n";
const char kPasteObjectPath[] = "/org/vostrel/Vostrel";
const char kPasteInterface[] = "org.vostrel.Vostrel1";

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    if (argc <= 1) return line;
    // Usage is the answer until a form matches completely, so each early return below refuses the
    // command line.
    line.action = CommandLine::Action::Usage;
    if (argc == 2 && std::strcmp(argv[1], "--verbose") == 0) {
        line.action = CommandLine::Action::Start;
        line.verbose = true;
        return line;
    }
    if (argc != 3 || std::strcmp(argv[1], "--paste") != 0) return line;
    const char* slot = argv[2];
    // With five slots, "1" to "5" pass. "0" and "6" miss the range, and "12" fails the
    // end-of-string check.
    if (slot[0] >= '1' && slot[0] < '1' + kSlotCount && slot[1] == '\0') {
        line.action = CommandLine::Action::Paste;
        line.slot = slot[0] - '0';
    }
    return line;
}

std::string PasteBusName(const std::string& display) {
    // The lock's name already tells displays apart (and escapes all but letters, digits,
    // '.' and '-'); a bus name's elements take neither of those two.
    const std::string server = common::InstanceLock::LockName("X", display);
    std::string name = "org.vostrel.Vostrel.";
    for (const char c : server) {
        // Each escape is an underscore and the character's hexadecimal ASCII code: "a.b-c" becomes
        // "a_2eb_2dc".
        if (c == '.') name += "_2e";
        else if (c == '-') name += "_2d";
        else name += c;
    }
    return name;
}

}  // namespace vostrel::program
