// A write through the core's TIniFile over the settings store, then a read, on an
// arbitrary existing file. The input: a flag byte, then section, key and value (UTF-8,
// each ended by a zero byte), then the file's bytes.
// - A write that succeeds reads back exactly (a value has no line break: TIniFile refuses
//   one, and a text is stored so that it reads back unchanged).
// - Every other line of the file keeps its bytes and its end (a last line without an end
//   may get one when a line is added after it); at most the key's line changes, or a key
//   line, or a section header and a key line, is added; a write of a new key removes no
//   line (also none that a lone CR before it would join to the next line's LF).
// - The encoding and its byte-order mark are kept.
// - A refused write (Error "Unable to write to <path>") changes nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "fuzz_common.h"
#include "profile/ini_store.h"
#include "core/settings.h"
#include "core/text.h"

using namespace vostrel;

namespace {

struct Line {
    std::string bytes;
    std::string end;
};

// The file's lines, split as the format says: "\r\n", "\n" or a lone "\r", in code units
// of the file's encoding.
std::vector<Line> Lines(const std::string& file) {
    std::size_t unit = 1, start = 0;
    if (file.rfind("\xFF\xFE", 0) == 0) {
        unit = 2;
        start = 2;
    } else if (file.rfind("\xEF\xBB\xBF", 0) == 0) {
        start = 3;
    }
    const auto at = [&](std::size_t i) {
        return unit == 1 ? static_cast<unsigned>(static_cast<unsigned char>(file[i]))
                         : static_cast<unsigned>(static_cast<unsigned char>(file[i]) |
                                                 static_cast<unsigned char>(file[i + 1]) << 8);
    };
    std::vector<Line> lines;
    std::size_t i = start;
    while (i + unit <= file.size()) {
        const unsigned c = at(i);
        if (c != '\r' && c != '\n') {
            i += unit;
            continue;
        }
        std::size_t next = i + unit;
        if (c == '\r' && next + unit <= file.size() && at(next) == '\n') next += unit;
        lines.push_back({file.substr(start, i - start), file.substr(i, next - i)});
        start = i = next;
    }
    // An odd byte at the end of a UTF-16 file is no character (a write that adds a line
    // after it drops it).
    std::size_t last = file.size();
    if (unit == 2 && (last - start) % 2 != 0) --last;
    if (start < last) lines.push_back({file.substr(start, last - start), std::string()});
    return lines;
}

std::string Mark(const std::string& file) {
    if (file.rfind("\xFF\xFE", 0) == 0) return "utf-16";
    if (file.rfind("\xEF\xBB\xBF", 0) == 0) return "utf-8 bom";
    return "none";
}

// Takes the text up to the next zero byte.
std::string Field(std::string_view& input) {
    const auto zero = input.find('\0');
    const std::string field(input.substr(0, zero));
    input = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static IniProfileStore store;
    if (size < 1) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::uint8_t flags = data[0];
    const Text section = FromUtf8(Field(input));
    const Text key = FromUtf8(Field(input));
    const Text value = FromUtf8(Field(input));
    const std::string before(input);

    const auto file = fuzz::WorkDirectory() / "config.ini";
    std::error_code ignored;
    std::filesystem::remove_all(file, ignored);
    fuzz::WriteFile(file, before);
    const Text path = file.u16string();
    const bool readOnly = (flags & 1) != 0;  // the directory refuses the new file
    if (readOnly) ::chmod(fuzz::WorkDirectory().c_str(), 0555);

    // Whether the key was there before: a store of its own reads it, so that the write's
    // store starts from the state the flags choose.
    bool existed = false;
    {
        static IniProfileStore probe;
        TIniFile ini(probe, path);
        existed = ini.ReadString(section.c_str(), key, u"\x1F" u"a") != u"\x1F" u"a" ||
                  ini.ReadString(section.c_str(), key, u"\x1F" u"b") != u"\x1F" u"b";
    }

    bool written = true;
    {
        TIniFile ini(store, path);
        if (flags & 2) ini.ReadString(section.c_str(), key, Text());  // a cached parse first
        try {
            ini.WriteString(section.c_str(), key, value);
        } catch (const Error& error) {
            FUZZ_CHECK(error.Message() == u"Unable to write to " + path);
            written = false;
        }
        if (written) FUZZ_CHECK(ini.ReadString(section.c_str(), key, u"\x1F" u"default") == value);
    }
    if (readOnly) ::chmod(fuzz::WorkDirectory().c_str(), 0755);
    const std::string after = fuzz::ReadFile(file);
    if (!written) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    // A value without a line break, a name the file can hold: the write had to work
    // (unless the directory refused it; root ignores permission bits).
    FUZZ_CHECK(Mark(after) == Mark(before) || before.empty() || (Mark(before) == "none" && before.size() < 3));

    const std::vector<Line> old = Lines(before);
    const std::vector<Line> now = Lines(after);
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix].bytes == now[prefix].bytes &&
           (old[prefix].end == now[prefix].end || (prefix + 1 == old.size() && old[prefix].end.empty())))
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix].bytes == now[now.size() - 1 - suffix].bytes &&
           old[old.size() - 1 - suffix].end == now[now.size() - 1 - suffix].end)
        ++suffix;
    const std::size_t removed = old.size() - prefix - suffix;
    const std::size_t added = now.size() - prefix - suffix;
    FUZZ_CHECK(removed <= (existed ? 1u : 0u));  // only a key that was there is replaced
    FUZZ_CHECK(added <= 2);
    FUZZ_CHECK(added >= removed);
    return 0;
}
