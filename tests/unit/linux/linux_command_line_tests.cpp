// The command line of the Linux program and the bus name that `--paste N` asks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "linux/program/command_line.h"

namespace vostrel::program {
namespace {

// Puts a program name in front, as argv[0] would hold, so the cases list only what follows it:
// {"--paste", "1"} is parsed with a count of 3. The array has no closing null pointer, so
// ParseCommandLine has to go by the count.
CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "vostrel");
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, StartPasteOrUsage) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<const char*> arguments;
        Action action;
        // Stays 0 in every row but the accepted pastes, so a refused "--paste 6" must not leave
        // its 6 behind in the result.
        int slot;
        // Rows that leave it out expect false. A refused line such as "--verbose --verbose"
        // therefore must not report verbose either.
        bool verbose = false;
    };
    const Case cases[] = {
        {{}, Action::Start, 0},
        {{"--verbose"}, Action::Start, 0, true},
        {{"--verbose", "--verbose"}, Action::Usage, 0},
        {{"--verbose", "--paste", "1"}, Action::Usage, 0},  // the command's paste logs nothing
        {{"--paste", "1", "--verbose"}, Action::Usage, 0},
        {{"-v"}, Action::Usage, 0},
        {{"--paste", "1"}, Action::Paste, 1},
        {{"--paste", "5"}, Action::Paste, 5},
        {{"--paste", "0"}, Action::Usage, 0},
        {{"--paste", "6"}, Action::Usage, 0},
        {{"--paste", "12"}, Action::Usage, 0},   // not slot 1
        {{"--paste", "2x"}, Action::Usage, 0},
        {{"--paste", ""}, Action::Usage, 0},
        {{"--paste", "-1"}, Action::Usage, 0},
        {{"--paste"}, Action::Usage, 0},
        {{"--paste", "2", "3"}, Action::Usage, 0},
        {{"-paste", "2"}, Action::Usage, 0},
        {{"2"}, Action::Usage, 0},
        {{"-platform", "offscreen"}, Action::Usage, 0},  // Qt's own options are not taken either
        {{""}, Action::Usage, 0},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.arguments);
        std::string shown;
        // The brackets keep an empty argument visible in a failure message: {"--paste", ""} is
        // shown as " [--paste] []".
        for (const char* argument : c.arguments) shown += std::string(" [") + argument + "]";
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.slot, c.slot) << shown;
        EXPECT_EQ(line.verbose, c.verbose) << shown;
    }
    const char* alone[] = {"vostrel", nullptr};
    EXPECT_EQ(ParseCommandLine(0, alone).action, CommandLine::Action::Start) << "no argv[0] at all";
}

bool ValidBusName(const std::string& name) {
    // Elements of letters, digits, '_' and '-', not starting with a digit, at least two.
    int elements = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('.', start);
        // The last element has no dot after it and takes the rest. For "ab.cd" the first round has
        // end 2 and gives "ab", the second starts at 3 and gives "cd".
        const std::string element = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A leading, trailing or doubled dot shows up here as an empty element. Digits are refused
        // only in front, because the loop below accepts them anywhere.
        if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return false;
        for (const char c : element)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
                return false;
        ++elements;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The length counts the dots too; 255 is the longest name D-Bus accepts.
    return elements >= 2 && name.size() <= 255;
}

TEST(PasteBusName, OneValidNamePerDisplayServer) {
    const std::string zero = PasteBusName(":0");
    EXPECT_EQ(PasteBusName(":0.0"), zero) << "the screen number does not count";
    EXPECT_EQ(PasteBusName(":0.1"), zero);
    // Several displays differ only in punctuation: if each odd character simply became '_',
    // "host.lan:0" and "host-lan:0" would share a name. The empty display needs a valid name of
    // its own as well.
    const std::vector<std::string> displays = {":0",          ":1",         ":10",      "",
                                               "host:0",      "host.lan:0", "host-lan:0", "host_2d_lan:0",
                                               "unix:0",      "/tmp/launch-x/org.x:0",  "[::1]:0"};
    std::set<std::string> names;
    for (const std::string& display : displays) {
        const std::string name = PasteBusName(display);
        EXPECT_TRUE(ValidBusName(name)) << display << " -> " << name;
        // insert gives false in second when the set already holds the name, which is how two
        // displays sharing one are found.
        EXPECT_TRUE(names.insert(name).second) << display << " meets another display's name: " << name;
    }
}

}  // namespace
}  // namespace vostrel::program
