/*
 * Reads the text of desktop entries and answers whether given names, or else an executable, belong
 * to a terminal emulator. ParseDesktopEntry collects a few keys of the entry's group, and reduces
 * Exec to a bare program name by way of ExecArguments and ExecProgram. DesktopEntryIndex::Add then
 * files a visible entry's verdict under its lowercased id and window class and under its program.
 * The first entry added for an id wins, so callers must add entries in order of precedence.
 * TerminalEmulator looks at the names first and falls back to the program only when no name is
 * known.
 */
#include "core/desktop_entries.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/text.h"

namespace vostrel {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return AsciiLower(c); });
    return lower;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A string value with its escapes undone: \s \n \t \r \\; any other backslash stays.
std::string StringValue(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash that ends the text is copied as it is, which also keeps raw[i + 1] below
        // within bounds.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        switch (raw[i + 1]) {
            case 's': value += ' '; break;
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '\\': value += '\\'; break;
            default: value += raw.substr(i, 2); break;
        }
        ++i;
    }
    return value;
}

// The items of a list value ("GTK;System;TerminalEmulator;"), "\;" being a ';' in an item.
std::vector<std::string> ListItems(std::string_view raw) {
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Resolved on the raw text, before StringValue, which would keep the backslash: a\;b;c
        // gives the items "a;b" and "c".
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (raw[i] == ';') {
            items.push_back(StringValue(item));
            item.clear();
        } else {
            item += raw[i];
        }
    }
    // A closing ';' adds no empty item, so "A;B;" and "A;B" both give two; an empty item between
    // two separators is kept.
    if (!item.empty()) items.push_back(StringValue(item));
    return items;
}

// A path that ends in '/' gives an empty name, which the callers take as no program.
std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Programs that run another program, one that any application may be run by: a process
// of theirs tells nothing about which entry started it.
bool RunsAnotherProgram(std::string_view name) {
    static constexpr std::array<std::string_view, 27> kLaunchers = {
        "flatpak", "snap",   "sh",      "bash",      "dash",   "zsh",    "fish",  "ksh",     "csh",
        "tcsh",    "python", "python2", "python3",   "perl",   "ruby",   "node",  "nodejs",  "gjs",
        "java",    "mono",   "wine",    "electron",  "sudo",   "pkexec", "xdg-open", "dbus-launch",
        "dbus-run-session"};
    if (std::find(kLaunchers.begin(), kLaunchers.end(), name) != kLaunchers.end()) return true;
    // Versioned interpreters and runtimes: python3.11, electron25
    for (std::string_view stem : {"python", "electron", "perl", "ruby", "java"})
        if (name.size() > stem.size() && name.substr(0, stem.size()) == stem &&
            (name[stem.size()] == '.' || (name[stem.size()] >= '0' && name[stem.size()] <= '9')))
            return true;
    return false;
}

}  // namespace

// Splits at spaces and tabs outside quotes, so foo "a b" %U --x=%f gives foo, a b and --x=. An
// empty command gives an empty list; only an unclosed quote gives nullopt.
std::optional<std::vector<std::string>> ExecArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        if (i == exec.size()) break;
        std::string argument;
        bool quoted = false;     // the argument had quotes: it is kept even when empty
        bool onlyField = true;   // so far nothing but field codes
        bool hadField = false;
        while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') {
            if (exec[i] == '"') {
                quoted = true;
                onlyField = false;
                for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                    // Inside quotes a backslash makes the next character literal, so \" does not
                    // end the quoted part.
                    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                    argument += exec[i];
                }
                if (i == exec.size()) return std::nullopt;  // no closing quote
                // The argument goes on after the closing quote up to the next blank: a"b c"d is
                // the single argument ab cd.
                ++i;
            } else if (exec[i] == '%' && i + 1 < exec.size()) {
                if (exec[i + 1] == '%') {
                    argument += '%';
                    onlyField = false;
                } else {
                    hadField = true;
                }
                i += 2;
            } else {
                argument += exec[i++];
                onlyField = false;
            }
        }
        // An argument that is nothing but a field code (%U, %f) goes, as it does with no file to open.
        if (hadField && onlyField) continue;
        if (!argument.empty() || quoted) arguments.push_back(std::move(argument));
    }
    return arguments;
}

// Gives the bare file name, or an empty string when the command names no program or one that
// merely runs others. For env -u LANG A=1 /usr/bin/foo it steps over LANG with its option and over
// the setting, then returns foo.
std::string ExecProgram(const std::vector<std::string>& arguments) {
    std::size_t i = 0;
    while (i < arguments.size()) {
        const std::string_view name = FileName(arguments[i]);
        if (name != "env") return name.empty() || RunsAnotherProgram(name) ? std::string() : std::string(name);
        // env [-i] [-u NAME] [--] [NAME=value]... program: the program after its options and settings.
        bool options = true;
        for (++i; i < arguments.size(); ++i) {
            const std::string& word = arguments[i];
            if (options && word == "--") {
                options = false;
            } else if (options && !word.empty() && word[0] == '-') {
                // These options take the next word as their value; unless skipped, that word would
                // be taken for the program.
                if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") ++i;
                // the command in one word, which env splits
                if (word.rfind("-S", 0) == 0 || word.rfind("--split-string", 0) == 0) return {};
            } else if (word.empty() || word[0] == '=' || word.find('=') == std::string::npos) {
                // Leaves i on the program, which the outer loop then judges like a first word, so
                // an env started by env is unwrapped too.
                break;
            }
        }
    }
    return {};
}

// Gives nullopt without a [Desktop Entry] group or when Type is not Application. An Exec with an
// unclosed quote still gives an entry, with an empty program.
std::optional<DesktopEntry> ParseDesktopEntry(std::string id, std::string_view contents) {
    // The group's keys; a key given twice counts with its last value.
    std::map<std::string, std::string, std::less<>> keys;
    bool inGroup = false, seenGroup = false;
    while (!contents.empty()) {
        const std::size_t end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = TrimSpaces(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            // Any other header switches reading off, so the Exec of an action group can't replace
            // the entry's own; a repeated entry header switches it on again.
            inGroup = trimmed == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        // Only the first '=' separates, so a value such as env A=1 foo keeps its own.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Only the keys read below (most of an entry is its names in every language).
        const std::string_view key = TrimSpaces(line.substr(0, equals));
        if (key != "Type" && key != "Hidden" && key != "Categories" && key != "StartupWMClass" && key != "Exec")
            continue;
        keys[std::string(key)] = std::string(TrimSpaces(line.substr(equals + 1)));
    }
    if (!seenGroup) return std::nullopt;
    const auto value = [&keys](std::string_view key) {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string() : found->second;
    };
    if (StringValue(value("Type")) != "Application") return std::nullopt;

    DesktopEntry entry;
    entry.id = std::move(id);
    entry.hidden = value("Hidden") == "true";
    const std::vector<std::string> categories = ListItems(value("Categories"));
    entry.terminalEmulator = std::find(categories.begin(), categories.end(), "TerminalEmulator") != categories.end();
    entry.startupWMClass = StringValue(value("StartupWMClass"));
    // Two layers of escaping, undone in this order: the value's escapes, then the quoting of
    // arguments. Four backslashes inside quotes become two after StringValue and one in the
    // argument.
    if (const auto arguments = ExecArguments(StringValue(value("Exec")))) entry.program = ExecProgram(*arguments);
    return entry;
}

// Returns false and changes nothing when the id is already there. A hidden entry is stored without
// names or program, so it matches no lookup yet still blocks a later entry with the same id.
bool DesktopEntryIndex::Add(DesktopEntry entry) {
    if (entries_.contains(entry.id)) return false;
    if (!entry.hidden) {
        if (entry.terminalEmulator) ++terminalEmulators_;
        Note(byName_, AsciiLower(entry.id), entry.terminalEmulator);
        if (!entry.startupWMClass.empty()) Note(byName_, AsciiLower(entry.startupWMClass), entry.terminalEmulator);
        if (!entry.program.empty()) Note(byProgram_, entry.program, entry.terminalEmulator);
    }
    // The key needs its own copy, since the entry holding the id is moved from in the same call.
    std::string id = entry.id;
    entries_.emplace(std::move(id), std::move(entry));
    return true;
}

void DesktopEntryIndex::Note(std::unordered_map<std::string, Verdict>& map, const std::string& key,
                             bool terminalEmulator) {
    Verdict& verdict = map[key];
    verdict.seen = true;
    // Entries may share a name or program; one terminal emulator among them settles the verdict,
    // and later entries never clear it.
    verdict.terminalEmulator = verdict.terminalEmulator || terminalEmulator;
}

bool DesktopEntryIndex::TerminalEmulator(const std::vector<Text>& names, std::string_view executable) const {
    return TerminalEmulator(names, [executable] { return std::string(executable); });
}

// One name known as a terminal emulator is enough, whatever its place in the list. The callback
// runs only when none of the names is known, so its cost is spared otherwise.
bool DesktopEntryIndex::TerminalEmulator(const std::vector<Text>& names,
                                         const std::function<std::string()>& executable) const {
    bool named = false;
    for (const Text& name : names) {
        const auto found = byName_.find(AsciiLower(ToUtf8(name)));
        if (found == byName_.end()) continue;
        if (found->second.terminalEmulator) return true;
        named = true;
    }
    // A known name that is no terminal emulator decides the matter, even if the executable would
    // say otherwise.
    if (named) return false;
    const std::string path = executable ? executable() : std::string();
    const std::string_view program = FileName(path);
    if (program.empty()) return false;
    // Unlike the names, the program is compared with its case as it stands, just as Add stored it.
    const auto found = byProgram_.find(std::string(program));
    return found != byProgram_.end() && found->second.terminalEmulator;
}

}  // namespace vostrel
