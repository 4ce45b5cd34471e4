#include "linux/sway/sway_keys.h"

#include "linux/common/text_case.h"

#include <xkbcommon/xkbcommon.h>

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/system.h"
#include "linux/common/keymap.h"

namespace vostrel::sway {

namespace {

std::string Trim(const std::string& text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The modifier names sway accepts, each with its place in the normal order.
int ModifierRank(const std::string& name) {
    static const std::map<std::string, int> ranks{
        {"shift", 0}, {"lock", 1},  {"capslock", 1}, {"ctrl", 2},  {"control", 2}, {"mod1", 3},
        {"alt", 3},   {"mod2", 4},  {"mod3", 5},     {"mod4", 6},  {"super", 6},   {"logo", 6},
        {"mod5", 7},  {"group", 8}};
    const auto found = ranks.find(common::AsciiLower(name));
    return found == ranks.end() ? -1 : found->second;
}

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
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

// Text that a glob pattern matches as it is.
std::string GlobLiteral(const std::string& text) {
    std::string literal;
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') literal.push_back('\\');
        literal.push_back(c);
    }
    return literal;
}

// The home folder of a user ("" for the program's own: $HOME, or else the password
// database's); nothing when there is no such user.
bool HomeFolder(const std::string& user, std::string& home) {
    if (user.empty()) {
        if (const char* variable = std::getenv("HOME")) {
            home = variable;
            return true;
        }
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int error = user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                                   : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return false;
    home = found->pw_dir;
    return true;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The glob patterns of an include line's argument, expanded as the shell's word expansion
// does (sway's wordexp) but without its side effects: quotes and backslashes, a leading
// ~ or ~user, environment variables as $NAME and ${NAME} (unset ones empty; an unquoted
// value split at blanks, its wildcards live), wildcards. Nothing for an argument that asks
// for more: a command ($(...), `...`), any other ${...} form (${X:=v} would set X in the
// program, ${X:?m} print), special parameters, or the characters the shell's grammar
// reserves.
std::vector<std::string> IncludePatterns(const std::string& argument) {
    std::vector<std::string> patterns;
    std::string word;
    bool inWord = false;  // quotes make a word even when empty
    const auto endWord = [&] {
        if (inWord) patterns.push_back(word);
        word.clear();
        inWord = false;
    };
    // The value of the variable named from `from` on (just after '$'), `from` moved past
    // the name; false when the form is refused.
    const auto variable = [&argument](std::size_t& from, std::string& value) {
        std::string name;
        if (from < argument.size() && argument[from] == '{') {
            std::size_t end = from + 1;
            while (end < argument.size() && IsNameChar(argument[end])) ++end;
            if (end == from + 1 || end >= argument.size() || argument[end] != '}' || !IsNameStart(argument[from + 1]))
                return false;
            name = argument.substr(from + 1, end - from - 1);
            from = end + 1;
        } else {
            if (from >= argument.size() || !IsNameStart(argument[from])) return false;
            std::size_t end = from;
            while (end < argument.size() && IsNameChar(argument[end])) ++end;
            name = argument.substr(from, end - from);
            from = end;
        }
        const char* found = std::getenv(name.c_str());
        value = found != nullptr ? found : "";
        return true;
    };
    std::size_t at = 0;
    while (at < argument.size()) {
        const char c = argument[at];
        if (c == ' ' || c == '\t') {
            endWord();
            ++at;
        } else if (c == '\'') {
            const std::size_t end = argument.find('\'', at + 1);
            if (end == std::string::npos) return {};
            word += GlobLiteral(argument.substr(at + 1, end - at - 1));
            inWord = true;
            at = end + 1;
        } else if (c == '"') {
            inWord = true;
            for (++at;; ) {
                if (at >= argument.size()) return {};
                const char inner = argument[at];
                if (inner == '"') {
                    ++at;
                    break;
                }
                if (inner == '`') return {};
                if (inner == '$') {
                    std::string value;
                    if (!variable(++at, value)) return {};
                    word += GlobLiteral(value);
                } else if (inner == '\\' && at + 1 < argument.size() &&
                           std::string("$`\"\\").find(argument[at + 1]) != std::string::npos) {
                    word += GlobLiteral(std::string(1, argument[at + 1]));
                    at += 2;
                } else {
                    word += GlobLiteral(std::string(1, inner));
                    ++at;
                }
            }
        } else if (c == '\\') {
            if (at + 1 >= argument.size()) return {};
            word += GlobLiteral(std::string(1, argument[at + 1]));
            inWord = true;
            at += 2;
        } else if (c == '$') {
            std::string value;
            if (!variable(++at, value)) return {};
            // Unquoted: split at blanks, wildcards live.
            for (const char v : value) {
                if (v == ' ' || v == '\t' || v == '\n') {
                    endWord();
                } else {
                    word.push_back(v);
                    inWord = true;
                }
            }
        } else if (std::string("`|&;<>(){}\n").find(c) != std::string::npos) {
            return {};
        } else if (c == '~' && !inWord) {
            std::size_t end = at + 1;
            while (end < argument.size() && argument[end] != '/' && argument[end] != ' ' && argument[end] != '\t') ++end;
            const std::string user = argument.substr(at + 1, end - at - 1);
            std::string home;
            // A name with quotes or expansions in it is no user name: the ~ is a letter.
            const bool plain = user.find_first_of("'\"\\$`") == std::string::npos;
            if (plain && HomeFolder(user, home)) {
                word += GlobLiteral(home);
                at = end;
            } else {
                word += "~";
                ++at;
            }
            inWord = true;
        } else {
            word.push_back(c);
            inWord = true;
            ++at;
        }
    }
    endWord();
    return patterns;
}

struct Reader {
    const IncludeReader& readIncluded;
    std::map<std::string, std::string> variables;
    std::set<std::string> bound;
    std::set<std::string> read;  // the real paths of the files read so far

    // A binding line's words after "bindsym" (or a line of a bindsym block): flags, then
    // the combination.
    void Bind(const std::vector<std::string>& words, std::size_t from, bool bind) {
        for (std::size_t index = from; index < words.size(); ++index) {
            if (words[index].rfind("--", 0) == 0) continue;
            const std::string combo = NormalCombo(Substitute(words[index], variables));
            if (combo.empty()) return;
            if (bind)
                bound.insert(combo);
            else
                bound.erase(combo);
            return;
        }
    }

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
            const std::string first = common::AsciiLower(words[0]);
            if (first == "}") {
                if (!blocks.empty()) blocks.pop_back();
                continue;
            }
            const bool opens = words.back() == "{";
            if (!blocks.empty()) {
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
            if (first == "set" && words.size() >= 3 && words[1].size() > 1 && words[1][0] == '$') {
                std::string value;
                for (std::size_t index = 2; index < words.size(); ++index)
                    value += (index > 2 ? " " : "") + words[index];
                variables[words[1]] = Substitute(value, variables);
            } else if (first == "bindsym") {
                Bind(words, 1, true);
            } else if (first == "unbindsym") {
                Bind(words, 1, false);
            } else if (first == "include" && words.size() >= 2) {
                for (const SwayConfigFile& included : readIncluded(Substitute(words[1], variables), file.folder))
                    Read(included);
            }
        }
    }
};

}  // namespace

std::string SwayCombo(std::uint32_t modifiers, std::uint8_t vk) {
    const std::uint32_t keysym = common::KeysymForVk(vk);
    if (keysym == 0) return {};
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0) return {};
    std::string combo;
    if (modifiers & kModShift) combo += "Shift+";
    if (modifiers & kModControl) combo += "Ctrl+";
    if (modifiers & kModAlt) combo += "Mod1+";
    return combo + name;
}

std::string NormalCombo(const std::string& combo) {
    const std::vector<std::string> parts = Split(combo, '+');
    if (parts.empty() || parts.back().empty()) return {};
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

std::string SwayConfigArgument(const std::vector<std::string>& arguments) {
    // sway's options, read by getopt_long: short ones "hCdD:vVc:" (-D and -c take a
    // value, in the same word or the next), long ones of which only --config takes a value
    // and is the only one to begin with "c" (getopt takes any abbreviation of it). Options
    // may follow other words; "--" ends them.
    std::string given;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--") break;
        if (argument.rfind("--", 0) == 0) {
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (name.empty() || std::string("config").rfind(name, 0) != 0) continue;
            if (equals != std::string::npos)
                given = argument.substr(equals + 1);
            else if (index + 1 < arguments.size())
                given = arguments[++index];
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-') continue;
        for (std::size_t at = 1; at < argument.size(); ++at) {
            const char option = argument[at];
            if (option != 'c' && option != 'D') continue;
            // The rest of the word is the value, or else the next word.
            std::string value;
            if (at + 1 < argument.size())
                value = argument.substr(at + 1);
            else if (index + 1 < arguments.size())
                value = arguments[++index];
            if (option == 'c') given = value;
            break;
        }
    }
    return given;
}

std::vector<SwayConfigFile> ReadIncludedFiles(const std::string& argument, const std::string& folder) {
    // sway expands the argument as the shell would, in the including file's folder.
    std::vector<std::string> paths;
    for (std::string pattern : IncludePatterns(argument)) {
        if (pattern.empty()) continue;
        if (pattern[0] != '/') pattern = GlobLiteral(folder) + "/" + pattern;
        glob_t found{};
        if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
            for (std::size_t match = 0; match < found.gl_pathc; ++match) paths.emplace_back(found.gl_pathv[match]);
        ::globfree(&found);
    }
    std::vector<SwayConfigFile> files;
    for (const std::string& path : paths) {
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
        file.folder = slash == 0 || slash == std::string::npos ? std::string("/") : file.path.substr(0, slash);
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace vostrel::sway
