// What the command line asks for, and the session-bus name through which a command
// reaches the copy of the program that runs on the same display. Plain code: no Qt, no
// bus.
#pragma once

#include <string>

namespace vostrel::program {

struct CommandLine {
    enum class Action {
        Start,  // no arguments, or --verbose alone: the program itself
        Paste,  // --paste N: ask the running copy to paste slot N
        Usage,  // anything else: the usage line, exit code 2
    };
    Action action = Action::Start;
    int slot = 0;          // 1 to kSlotCount with Paste
    bool verbose = false;  // Start with --verbose: every message of the program's log
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// One line, with its newline.
extern const char kUsageLine[];

// The well-known name that the copy of the program on this X display owns on the
// session bus: the display's server part (the screen number dropped, ":0" and ":0.0"
// are one), escaped to the letters, digits and underscores that a bus name allows.
std::string PasteBusName(const std::string& display);

// The object and interface under that name.
extern const char kPasteObjectPath[];
extern const char kPasteInterface[];

}  // namespace vostrel::program
