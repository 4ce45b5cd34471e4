/*
 * Writes key combinations for sway and finds those its configuration already binds. NormalCombo
 * brings every spelling of a combination to one text, so that a plain set lookup can compare them.
 * BoundCombos walks the configuration once from top to bottom with a Reader, whose variables,
 * bindings and list of files read are shared with the included files. ReadIncludedFiles resolves
 * an include line to files on disk, each with its real path and folder, which the Reader needs to
 * end loops and to resolve further includes.
 */
#include "linux/wayland/sway_keys.h"

#include "linux/text_case.h"

#include <xkbcommon/xkbcommon.h>

#include <glob.h>
#include <wordexp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/system.h"
#include "linux/keymap.h"

namespace vostrel::wayland {

namespace {

// Also strips a carriage return, so files with Windows line ends read the same. A blank line gives
// an empty text.
std::string Trim(const std::string& text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The modifier names sway accepts, each with its place in the normal order.
int ModifierRank(const std::string& name) {
    // Spellings with the same number are the same modifier: "alt" and "mod1" are both 3. Case does
    // not matter, and an unknown name gives -1.
    static const std::map<std::string, int> ranks{
        {"shift", 0}, {"lock", 1},  {"capslock", 1}, {"ctrl", 2},  {"control", 2}, {"mod1", 3},
        {"alt", 3},   {"mod2", 4},  {"mod3", 5},     {"mod4", 6},  {"super", 6},   {"logo", 6},
        {"mod5", 7},  {"group", 8}};
    const auto found = ranks.find(AsciiLower(name));
    return found == ranks.end() ? -1 : found->second;
}

// An empty text gives no parts, and a separator at the very end adds none: "Ctrl+" gives only
// "Ctrl".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

// The words of a line, double-quoted words as one.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Set by a quote as well, so that "" counts as an empty word while a run of blanks gives none.
    // The quotes themselves are dropped, and an unclosed one reaches to the end of the line.
    bool inWord = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string Substitute(std::string text, const std::map<std::string, std::string>& variables) {
    // The longest names first, so that $mod does not eat into $modifier.
    std::vector<std::pair<std::string, std::string>> byLength(variables.begin(), variables.end());
    std::sort(byLength.begin(), byLength.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, value] : byLength) {
        // The search goes on behind the text just put in, so a value that contains its own name
        // cannot loop. Names have at least two characters, which the set branch of Read ensures.
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

// A text that the shell's word expansion leaves as it is.
std::string ShellQuoted(const std::string& text) {
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return quoted + "'";
}

// The state of one walk through the configuration. An included file is read by the same Reader, so
// its variables and bindings hold for the lines after the include. The reference to the include
// reader must stay valid for the whole walk.
struct Reader {
    const IncludeReader& readIncluded;
    std::map<std::string, std::string> variables;
    std::set<std::string> bound;
    std::set<std::string> read;  // the real paths of the files read so far

    // A binding line's words after "bindsym" (or a line of a bindsym block): flags, then
    // the combination.
    void Bind(const std::vector<std::string>& words, std::size_t from, bool bind) {
        // Only the first word that is not a flag counts: in "--release $mod+F2 exec x" that is
        // "$mod+F2". What follows is the command.
        for (std::size_t index = from; index < words.size(); ++index) {
            if (words[index].rfind("--", 0) == 0) continue;
            const std::string combo = NormalCombo(Substitute(words[index], variables));
            if (combo.empty()) return;
            // Lines take effect in their order: an unbindsym removes only what was bound before
            // it, and a later bindsym adds it again.
            if (bind)
                bound.insert(combo);
            else
                bound.erase(combo);
            return;
        }
    }

    // Only lines outside blocks, and those directly in a top-level bindsym block, have an effect.
    // Other blocks, such as modes or bars, are tracked just so that their closing braces match.
    void Read(const SwayConfigFile& file) {
        // Each file once, wherever it is named again: include loops end.
        if (!file.path.empty() && !read.insert(file.path).second) return;
        // Nesting: the default mode is depth 0; a bindsym block binds its lines.
        std::vector<std::string> blocks;
        for (const std::string& raw : Split(file.text, '\n')) {
            const std::string line = Trim(raw);
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> words = Words(line);
            if (words.empty()) continue;
            const std::string first = AsciiLower(words[0]);
            if (first == "}") {
                if (!blocks.empty()) blocks.pop_back();
                continue;
            }
            const bool opens = words.back() == "{";
            if (!blocks.empty()) {
                // The size check leaves out a bindsym block inside a mode: there the stack holds
                // two entries, and its bindings are not those of the default mode.
                if (blocks.back() == "bindsym" && blocks.size() == 1) {
                    std::vector<std::string> inner(words.begin(), words.end());
                    Bind(inner, 0, true);
                }
                if (opens) blocks.push_back(first);
                continue;
            }
            if (opens) {
                blocks.push_back(first);
                continue;
            }
            // At least a name and one word of value are needed, and a bare "$" is no name.
            if (first == "set" && words.size() >= 3 && words[1].size() > 1 && words[1][0] == '$') {
                std::string value;
                for (std::size_t index = 2; index < words.size(); ++index)
                    value += (index > 2 ? " " : "") + words[index];
                // Variables in the value are replaced now, not at use: after "set $a x" and "set
                // $b $a", a later change of $a leaves $b at "x".
                variables[words[1]] = Substitute(value, variables);
            } else if (first == "bindsym") {
                Bind(words, 1, true);
            } else if (first == "unbindsym") {
                Bind(words, 1, false);
            } else if (first == "include" && words.size() >= 2) {
                // Included files are read on the spot, before the next line, because they may set
                // variables which that line uses.
                for (const SwayConfigFile& included : readIncluded(Substitute(words[1], variables), file.folder))
                    Read(included);
            }
        }
    }
};

}  // namespace

// Shift and Control with the key name F2 give "Shift+Ctrl+F2". Modifier bits other than these
// three are ignored.
std::string SwayCombo(std::uint32_t modifiers, std::uint8_t vk) {
    const std::uint32_t keysym = x11::KeysymForVk(vk);
    if (keysym == 0) return {};
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0) return {};
    std::string combo;
    if (modifiers & kModShift) combo += "Shift+";
    if (modifiers & kModControl) combo += "Ctrl+";
    if (modifiers & kModAlt) combo += "Mod1+";
    return combo + name;
}

// "Alt+Shift+F2" and "shift+mod1+f2" both give "0+3+65471": the sorted modifier ranks, then the
// keysym's number. An unknown modifier or key gives an empty text, which callers take as no
// combination.
std::string NormalCombo(const std::string& combo) {
    const std::vector<std::string> parts = Split(combo, '+');
    if (parts.empty() || parts.back().empty()) return {};
    // The set sorts the ranks and drops a modifier that is named twice.
    std::set<int> ranks;
    for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
        const int rank = ModifierRank(parts[index]);
        if (rank < 0) return {};
        ranks.insert(rank);
    }
    const xkb_keysym_t keysym = xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (keysym == XKB_KEY_NoSymbol) return {};
    std::string normal;
    for (const int rank : ranks) normal += std::to_string(rank) + "+";
    return normal + std::to_string(keysym);
}

std::set<std::string> BoundCombos(const SwayConfigFile& config, const IncludeReader& readIncluded) {
    Reader reader{readIncluded, {}, {}, {}};
    reader.Read(config);
    return std::move(reader.bound);
}

std::vector<SwayConfigFile> ReadIncludedFiles(const std::string& argument, const std::string& folder) {
    // sway expands the argument in the including file's folder. Here the folder goes
    // before a path that is plainly relative (no variable, no ~ in front), and before
    // whatever expands to one otherwise.
    std::string pattern = argument;
    const bool plainlyRelative = !pattern.empty() && pattern[0] != '/' && pattern[0] != '~' && pattern[0] != '$';
    if (plainlyRelative) pattern = ShellQuoted(folder) + "/" + pattern;
    std::vector<std::string> paths;
    wordexp_t words{};
    // WRDE_NOCMD makes wordexp fail on a command substitution instead of running it; the include
    // then yields no files.
    if (::wordexp(pattern.c_str(), &words, WRDE_NOCMD) == 0) {
        for (std::size_t index = 0; index < words.we_wordc; ++index) {
            const std::string word = words.we_wordv[index];
            // An empty word is passed on too, but realpath fails on it below and it is skipped.
            if (word.empty() || word[0] == '/') {
                paths.push_back(word);
                continue;
            }
            glob_t found{};
            // A word that is relative only after expansion, say from a variable, was matched
            // against the program's working directory. It is matched again here under the
            // including file's folder.
            if (::glob((folder + "/" + word).c_str(), GLOB_NOCHECK, nullptr, &found) == 0)
                for (std::size_t match = 0; match < found.gl_pathc; ++match) paths.emplace_back(found.gl_pathv[match]);
            ::globfree(&found);
        }
        ::wordfree(&words);
    }
    std::vector<SwayConfigFile> files;
    for (const std::string& path : paths) {
        // The real path gives a file one identity however links or ".." lead to it, which the
        // Reader's check for files already read depends on. A path that does not exist is skipped.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) continue;
        SwayConfigFile file{real, {}, {}};
        std::free(real);
        std::ifstream in(file.path, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        file.text = text.str();
        const std::size_t slash = file.path.rfind('/');
        // "/a/b/conf" gives "/a/b"; a file directly under the root gives "/" rather than an empty
        // text.
        file.folder = slash == 0 || slash == std::string::npos ? std::string("/") : file.path.substr(0, slash);
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace vostrel::wayland
