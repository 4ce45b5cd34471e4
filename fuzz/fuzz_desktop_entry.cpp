// A desktop entry's verdict comes from its [Desktop Entry] group alone. The input: the
// group's lines, a zero byte, then another group's lines.
// - The entry read is the same with the other group before the entry's group or after it.
// - The program that Exec names is a file name (no '/'), never env itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/desktop_entries.h"
#include "fuzz_common.h"

using namespace vostrel;

namespace {

bool Same(const std::optional<DesktopEntry>& a, const std::optional<DesktopEntry>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->id == b->id && a->hidden == b->hidden && a->terminalEmulator == b->terminalEmulator &&
                  a->startupWMClass == b->startupWMClass && a->program == b->program);
}

// Whether a line of the text would start the entry's group itself.
bool StartsTheEntryGroup(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line == "[Desktop Entry]") return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string_view group = input.substr(0, zero);
    const std::string_view other = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

    const std::string alone = "[Desktop Entry]\n" + std::string(group);
    const auto entry = ParseDesktopEntry("id", alone);
    if (entry) {
        FUZZ_CHECK(entry->program.find('/') == std::string::npos);
        FUZZ_CHECK(entry->program != "env");
    }
    if (!StartsTheEntryGroup(other)) {
        FUZZ_CHECK(Same(entry, ParseDesktopEntry("id", "[Desktop Action a]\n" + std::string(other) + "\n" + alone)));
        FUZZ_CHECK(Same(entry, ParseDesktopEntry("id", alone + "\n[Desktop Action a]\n" + std::string(other))));
    }
    return 0;
}
