#include "ini_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "durable_file.h"
#include "settings.h"
#include "text.h"

namespace vostrel {

namespace fs = std::filesystem;

namespace {

// ---- text rules -------------------------------------------------------------------

TextView Trim(TextView text) {
    while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
    return text;
}

TextView Unquote(TextView text) {
    if (text.size() >= 2 && text.front() == text.back() &&
        (text.front() == u'"' || text.front() == u'\''))
        return text.substr(1, text.size() - 2);
    return text;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(TextView a, TextView b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

// ---- the file as lines --------------------------------------------------------------

enum class Encoding { utf8, utf8Bom, utf16le };

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

struct Line {
    std::string bytes;  // the line as it is in the file, without its end
    Text end;           // u"\r\n", u"\n", u"\r", or empty for a last line without one
    Text text;          // the line decoded
};

enum class LineKind { blank, comment, section, key };

struct ParsedLine {
    LineKind kind = LineKind::blank;
    TextView name;   // section or key name, trimmed
    TextView value;  // a key's value, trimmed and unquoted
};

ParsedLine Parse(const Line& line) {
    const TextView text = Trim(line.text);
    if (text.empty()) return {};
    if (text.front() == u';' || text.front() == u'#') return {LineKind::comment, {}, {}};
    if (text.front() == u'[') {
        const auto close = text.rfind(u']');
        if (close != TextView::npos)
            return {LineKind::section, Trim(text.substr(1, close - 1)), {}};
    }
    const auto equals = text.find(u'=');
    if (equals == TextView::npos) return {LineKind::key, text, {}};
    return {LineKind::key, Trim(text.substr(0, equals)), Unquote(Trim(text.substr(equals + 1)))};
}

struct Document {
    Encoding encoding = Encoding::utf8;
    std::vector<Line> lines;

    std::string Encode(TextView text) const {
        if (encoding != Encoding::utf16le) return ToUtf8(text);
        std::string bytes;
        bytes.reserve(text.size() * 2);
        for (const char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    }

    Text Decode(std::string_view bytes) const {
        if (encoding != Encoding::utf16le) return FromUtf8(bytes);
        Text text;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        return text;
    }

    // The end for lines that the store adds.
    Text LineEnd() const {
        for (const Line& line : lines)
            if (!line.end.empty()) return line.end;
        return u"\n";
    }

    Line MakeLine(Text text) const { return Line{Encode(text), LineEnd(), std::move(text)}; }

    void Insert(std::size_t at, Text text) {
        Line line = MakeLine(std::move(text));
        if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = line.end;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }

    std::string Bytes() const {
        std::string bytes;
        if (encoding == Encoding::utf8Bom) bytes = kUtf8Bom;
        if (encoding == Encoding::utf16le) bytes = kUtf16LeBom;
        for (const Line& line : lines) bytes += line.bytes + Encode(line.end);
        return bytes;
    }
};

Document ParseDocument(std::string_view bytes) {
    Document document;
    std::size_t unit = 1;
    if (bytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
        document.encoding = Encoding::utf16le;
        bytes.remove_prefix(kUtf16LeBom.size());
        unit = 2;
    } else if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        document.encoding = Encoding::utf8Bom;
        bytes.remove_prefix(kUtf8Bom.size());
    }
    // The code unit at a byte offset; in UTF-8, CR and LF bytes never occur inside a
    // multi-byte sequence, so splitting at them is safe whatever the rest holds.
    const auto at = [&](std::size_t i) -> char16_t {
        if (unit == 1) return static_cast<unsigned char>(bytes[i]);
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
    };
    std::size_t start = 0;
    std::size_t i = 0;
    while (i + unit <= bytes.size()) {
        const char16_t c = at(i);
        if (c != u'\r' && c != u'\n') {
            i += unit;
            continue;
        }
        Text end(1, c);
        std::size_t next = i + unit;
        if (c == u'\r' && next + unit <= bytes.size() && at(next) == u'\n') {
            end += u'\n';
            next += unit;
        }
        const std::string_view line = bytes.substr(start, i - start);
        document.lines.push_back(Line{std::string(line), std::move(end), document.Decode(line)});
        start = i = next;
    }
    // The last line without an end (and in UTF-16, an odd byte left over).
    if (start < bytes.size()) {
        const std::string_view line = bytes.substr(start);
        document.lines.push_back(Line{std::string(line), Text(), document.Decode(line)});
    }
    return document;
}

// ---- finding sections and keys --------------------------------------------------------

struct Section {
    std::size_t header;    // index of the header line
    std::size_t end;       // index of the next header, or the number of lines
    std::size_t lastKey;   // index of the last key line, or the header
};

std::vector<Section> SectionsNamed(const Document& document, TextView name) {
    std::vector<Section> sections;
    bool inside = false;
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const ParsedLine parsed = Parse(document.lines[i]);
        if (parsed.kind == LineKind::section) {
            if (inside) sections.back().end = i;
            inside = SameName(parsed.name, name);
            if (inside) sections.push_back(Section{i, document.lines.size(), i});
        } else if (inside && parsed.kind == LineKind::key) {
            sections.back().lastKey = i;
        }
    }
    return sections;
}

// The first key line of that name in any section of that name.
std::optional<std::size_t> FindKey(const Document& document, TextView section, TextView key) {
    for (const Section& found : SectionsNamed(document, section)) {
        for (std::size_t i = found.header + 1; i < found.end; ++i) {
            const ParsedLine parsed = Parse(document.lines[i]);
            if (parsed.kind == LineKind::key && SameName(parsed.name, key)) return i;
        }
    }
    return std::nullopt;
}

// ---- the file on disk -----------------------------------------------------------------

enum class LoadStatus { loaded, missing, unreadable };

struct Loaded {
    LoadStatus status = LoadStatus::missing;
    std::shared_ptr<const Document> document;
};

// The name of a temporary file of ours beside the target: "<name>.<12 hex digits>.tmp".
bool IsTemporaryOf(const std::string& name, const std::string& target) {
    constexpr std::size_t kDigits = 12;
    if (name.size() != target.size() + 1 + kDigits + 4 || name.compare(0, target.size(), target) != 0)
        return false;
    const std::string_view rest = std::string_view(name).substr(target.size());
    if (rest.front() != '.' || rest.substr(1 + kDigits) != ".tmp") return false;
    return std::all_of(rest.begin() + 1, rest.begin() + 1 + kDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// The last version of each file seen, parsed: a file is parsed again only when it
// changed. A stamp (identity, size, times) taken when the file's times had settled
// proves it unchanged without reading it; otherwise its bytes are read and compared.
struct IniProfileStore::Cache {
    struct File {
        std::optional<profile::FileStamp> stamp;
        std::string bytes;
        std::shared_ptr<const Document> document;
    };
    static constexpr std::size_t kFiles = 4;

    std::mutex mutex;
    std::map<fs::path, File> files;
    std::set<fs::path> cleaned;  // targets whose leftover temporary files are gone

    // Removes what a write killed before its rename left beside the target: only files
    // with the names this store gives its temporary files.
    void CleanOnce(const fs::path& target) {
        if (!cleaned.insert(target).second) return;
        const std::u8string leaf8 = target.filename().u8string();
        const std::string leaf(leaf8.begin(), leaf8.end());
        if (leaf.empty()) return;
        std::error_code error;
        const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
        for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
            const std::u8string name8 = it->path().filename().u8string();
            if (!IsTemporaryOf(std::string(name8.begin(), name8.end()), leaf)) continue;
            std::error_code ignored;
            if (fs::is_regular_file(it->symlink_status(ignored))) fs::remove(it->path(), ignored);
        }
    }

    Loaded Load(const fs::path& path) {
        CleanOnce(path);
        const auto cached = files.find(path);
        File* const known = cached != files.end() ? &cached->second : nullptr;
        const profile::ReadResult read = profile::ReadRegularFile(path, [&](const profile::FileStamp& stamp) {
            return known == nullptr || !known->stamp || !known->stamp->settled ||
                   !known->stamp->SameVersion(stamp);
        });
        if (read.status == profile::ReadStatus::missing) return {LoadStatus::missing, std::make_shared<Document>()};
        if (read.status == profile::ReadStatus::unreadable) return {LoadStatus::unreadable, nullptr};
        if (!read.bytes) return {LoadStatus::loaded, known->document};
        if (known != nullptr && known->bytes == *read.bytes) {
            known->stamp = read.stamp;
            return {LoadStatus::loaded, known->document};
        }
        auto document = std::make_shared<const Document>(ParseDocument(*read.bytes));
        Remember(path, File{read.stamp, std::move(*read.bytes), document});
        return {LoadStatus::loaded, std::move(document)};
    }

    void Remember(const fs::path& path, File file) {
        if (files.size() >= kFiles && files.find(path) == files.end()) files.clear();
        files[path] = std::move(file);
    }
};

namespace {

std::string TemporarySuffix() {
    static std::atomic<std::uint32_t> counter{0};
    std::uint64_t seed = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= static_cast<std::uint64_t>(device()) << 32 | device();
    } catch (...) {
        // The clock and the counter alone still give distinct names; creation is
        // exclusive in any case.
    }
    std::mt19937_64 mix(seed + counter.fetch_add(1));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix = ".";
    std::uint64_t bits = mix();
    for (int i = 0; i < 12; ++i, bits >>= 4) suffix += kDigits[bits & 0xF];
    return suffix + ".tmp";
}

// Replaces the file's contents with the bytes: a new file beside it, on the disk before
// it takes the file's name.
bool ReplaceFile(const fs::path& target, const std::string& bytes,
                 std::optional<fs::perms> permissions) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temporary = target;
        temporary += TemporarySuffix();
        const profile::NewFileResult result =
            profile::WriteNewFileSynced(temporary, bytes, permissions);
        if (result == profile::NewFileResult::exists) continue;
        if (result == profile::NewFileResult::written &&
            profile::RenameOverFile(temporary, target))
            return true;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return false;
}

// Where a write goes: the file itself, or the target of a link.
fs::path WriteTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path target = fs::weakly_canonical(path, error);
    return error ? path : target;
}

bool ValidKeyName(TextView key) {
    if (key.empty() || key.find(u'=') != TextView::npos) return false;
    return key.front() != u'[' && key.front() != u';' && key.front() != u'#';
}

}  // namespace

bool IniProfileStore::Write(const char16_t* section, const char16_t* key, const char16_t* value,
                            const Text& pathText) {
    if (section == nullptr && key == nullptr && value == nullptr) return true;  // flush
    if (section == nullptr) return false;
    const TextView sectionName = Trim(section);
    const TextView keyName = key ? Trim(key) : TextView();
    if (HasLineBreak(section) || sectionName.empty()) return false;
    if (key && (HasLineBreak(key) || !ValidKeyName(keyName))) return false;
    if (key && value && HasLineBreak(value)) return false;

    const fs::path path = WriteTarget(fs::path(pathText));
    std::lock_guard<std::mutex> lock(cache_->mutex);
    const Loaded loaded = cache_->Load(path);
    if (loaded.status == LoadStatus::unreadable) return false;
    Document document = *loaded.document;

    if (key == nullptr) {  // delete the section
        const std::vector<Section> sections = SectionsNamed(document, sectionName);
        if (sections.empty()) return true;
        for (auto it = sections.rbegin(); it != sections.rend(); ++it)
            document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                                 document.lines.begin() + static_cast<std::ptrdiff_t>(it->end));
    } else if (value == nullptr) {  // delete the key
        const auto found = FindKey(document, sectionName, keyName);
        if (!found) return true;
        document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(*found));
    } else {
        Text line = Text(keyName) + u"=" + value;
        if (const auto found = FindKey(document, sectionName, keyName)) {
            Line& existing = document.lines[*found];
            existing.bytes = document.Encode(line);
            existing.text = std::move(line);
        } else if (const auto sections = SectionsNamed(document, sectionName); !sections.empty()) {
            document.Insert(sections.front().lastKey + 1, std::move(line));
        } else {
            document.Insert(document.lines.size(), u"[" + Text(sectionName) + u"]");
            document.Insert(document.lines.size(), std::move(line));
        }
    }

    std::optional<fs::perms> permissions;
    if (loaded.status == LoadStatus::loaded) {
        // A file that cannot be opened for writing (read-only) is not replaced either,
        // nor is anything but a regular file.
        if (!profile::IsWritableRegularFile(path)) return false;
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) return false;
        permissions = status.permissions();
    }
    std::string bytes = document.Bytes();
    if (!ReplaceFile(path, bytes, permissions)) return false;
    // The next read compares the file with these bytes rather than parsing it again.
    cache_->Remember(path, Cache::File{std::nullopt, std::move(bytes),
                                       std::make_shared<const Document>(std::move(document))});
    return true;
}

IniProfileStore::IniProfileStore() : cache_(std::make_unique<Cache>()) {}

IniProfileStore::~IniProfileStore() = default;

std::uint32_t IniProfileStore::GetPrivateProfileString(const char16_t* section,
                                                       const char16_t* key,
                                                       const char16_t* defaultValue,
                                                       char16_t* buffer, std::uint32_t size,
                                                       const Text& path) {
    if (buffer == nullptr || size == 0) return 0;
    Text result;
    if (section != nullptr && key != nullptr) {
        bool found = false;
        try {
            std::lock_guard<std::mutex> lock(cache_->mutex);
            const Loaded loaded = cache_->Load(fs::path(path));
            if (loaded.status == LoadStatus::loaded) {
                if (const auto line = FindKey(*loaded.document, Trim(section), Trim(key))) {
                    result = Text(Parse(loaded.document->lines[*line]).value);
                    found = true;
                }
            }
        } catch (...) {
            // An unreadable file or a path that cannot be converted: the default.
        }
        if (!found && defaultValue != nullptr) result = Text(Trim(defaultValue));
    }
    const std::size_t count = std::min<std::size_t>(result.size(), size - 1);
    std::copy_n(result.data(), count, buffer);
    buffer[count] = u'\0';
    return static_cast<std::uint32_t>(count);
}

bool IniProfileStore::WritePrivateProfileString(const char16_t* section, const char16_t* key,
                                                const char16_t* value, const Text& path) {
    try {
        return Write(section, key, value, path);
    } catch (...) {
        return false;
    }
}

}  // namespace vostrel
