#include "profile/ini_store.h"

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

#include "profile/durable_file.h"
#include "core/settings.h"
#include "core/text.h"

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

enum class LineKind { blank, comment, section, key };

struct ParsedLine {
    LineKind kind = LineKind::blank;
    TextView name;   // section or key name, trimmed
    TextView value;  // a key's value, trimmed and unquoted
};

ParsedLine Parse(TextView line) {
    const TextView text = Trim(line);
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

// A line of the file: where its bytes are, how it ends, and what it is.
struct Line {
    std::size_t offset = 0;     // of its first byte in the file
    std::size_t length = 0;     // its bytes without the end
    std::size_t endLength = 0;  // the bytes of its end (0 for a last line without one)
    TextView end;               // u"\r\n", u"\n", u"\r", or empty
    LineKind kind = LineKind::blank;
    Text name;                  // a section's or key's name
};

// The file's bytes as they are, and the index of its lines. A write builds the bytes of
// the new file from these: the lines it does not touch keep their bytes exactly.
struct Document {
    Encoding encoding = Encoding::utf8;
    std::string bytes;      // the whole file, with its byte-order mark
    std::size_t body = 0;   // where the lines start (after the mark)
    std::vector<Line> lines;

    std::string Encode(TextView text) const {
        if (encoding != Encoding::utf16le) return ToUtf8(text);
        std::string encoded;
        encoded.reserve(text.size() * 2);
        for (const char16_t c : text) {
            encoded += static_cast<char>(c & 0xFF);
            encoded += static_cast<char>(c >> 8);
        }
        return encoded;
    }

    // The line's text; into a buffer that the caller may reuse.
    void Decode(std::string_view from, Text& text) const {
        text.clear();
        if (encoding == Encoding::utf16le) {
            text.resize(from.size() / 2);
            for (std::size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<char16_t>(static_cast<unsigned char>(from[2 * i]) |
                                                static_cast<unsigned char>(from[2 * i + 1]) << 8);
        } else if (std::all_of(from.begin(), from.end(), [](char c) { return (c & 0x80) == 0; })) {
            text.assign(from.begin(), from.end());
        } else {
            text = FromUtf8(from);
        }
    }

    Text LineText(std::size_t index) const {
        Text text;
        Decode(std::string_view(bytes).substr(lines[index].offset, lines[index].length), text);
        return text;
    }

    // The end for lines that the store adds.
    TextView LineEnd() const {
        for (const Line& line : lines)
            if (!line.end.empty()) return line.end;
        return u"\n";
    }

    // Where line `index` starts (the end of the file for index == lines.size()).
    std::size_t Start(std::size_t index) const {
        return index < lines.size() ? lines[index].offset : bytes.size();
    }

    // The code unit at a byte offset in the body, or 0 at the end of the file.
    char16_t UnitAt(std::size_t offset) const {
        if (encoding != Encoding::utf16le) return offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0;
        if (offset + 2 > bytes.size()) return 0;
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[offset]) |
                                     static_cast<unsigned char>(bytes[offset + 1]) << 8);
    }

    // The file with lines [first, last) replaced by the given texts, each with the end
    // for added lines; a last line without an end before them gets one.
    // A lone CR never comes to stand right before an LF: the two would read as one CRLF,
    // and the line that begins with that LF (an empty line) would be lost.
    std::string Splice(std::size_t first, std::size_t last, const std::vector<Text>& texts) const {
        std::string inserted;
        std::size_t from = Start(first);
        std::size_t to = Start(last);
        const bool lfFollows = UnitAt(to) == u'\n';
        if (texts.empty() && lfFollows && first > 0 && first < last && lines[first - 1].end == u"\r") {
            // Removed between a lone CR and an LF: the line before takes the end of the
            // last removed line instead of its CR (that end is LF or CRLF, since an LF
            // follows it).
            from = lines[first - 1].offset + lines[first - 1].length;
            to -= lines[last - 1].endLength;
        }
        if (!texts.empty() && first > 0 && first == lines.size() && lines[first - 1].end.empty()) {
            // In UTF-16, an odd byte at the end of the file is no character: it goes, or
            // every code unit added after it would be read shifted by one byte.
            // (A line that was nothing but that byte goes with it.)
            const Line& lastLine = lines[first - 1];
            if (encoding == Encoding::utf16le && lastLine.length % 2 != 0) --from;
            if (from > lastLine.offset) inserted += Encode(LineEnd());
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The last added line before an LF ends with CRLF where the others end with CR.
            const TextView end = i + 1 == texts.size() && lfFollows && LineEnd() == u"\r" ? TextView(u"\r\n") : LineEnd();
            inserted += Encode(texts[i]) + Encode(end);
        }
        std::string result;
        result.reserve(bytes.size() - (to - from) + inserted.size());
        result.append(bytes, 0, from);
        result += inserted;
        result.append(bytes, to, std::string::npos);
        return result;
    }

    // The file with line `index` holding the text instead (keeping its end).
    std::string Replace(std::size_t index, TextView text) const {
        const Line& line = lines[index];
        std::string result;
        result.reserve(bytes.size() + text.size() * 3);
        result.append(bytes, 0, line.offset);
        result += Encode(text);
        result.append(bytes, line.offset + line.length, std::string::npos);
        return result;
    }
};

Document ParseDocument(std::string bytesIn) {
    Document document;
    document.bytes = std::move(bytesIn);
    const std::string_view all = document.bytes;
    std::size_t unit = 1;
    if (all.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
        document.encoding = Encoding::utf16le;
        document.body = kUtf16LeBom.size();
        unit = 2;
    } else if (all.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        document.encoding = Encoding::utf8Bom;
        document.body = kUtf8Bom.size();
    }
    // The code unit at a byte offset; in UTF-8, CR and LF bytes never occur inside a
    // multi-byte sequence, so splitting at them is safe whatever the rest holds.
    const auto at = [&](std::size_t i) -> char16_t {
        if (unit == 1) return static_cast<unsigned char>(all[i]);
        return static_cast<char16_t>(static_cast<unsigned char>(all[i]) |
                                     static_cast<unsigned char>(all[i + 1]) << 8);
    };
    Text text;
    const auto add = [&](std::size_t start, std::size_t length, std::size_t endLength, TextView end) {
        document.Decode(all.substr(start, length), text);
        const ParsedLine parsed = Parse(text);
        document.lines.push_back(Line{start, length, endLength, end, parsed.kind, Text(parsed.name)});
    };
    std::size_t start = document.body;
    std::size_t i = start;
    while (i + unit <= all.size()) {
        const char16_t c = at(i);
        if (c != u'\r' && c != u'\n') {
            i += unit;
            continue;
        }
        TextView end = c == u'\r' ? u"\r" : u"\n";
        std::size_t next = i + unit;
        if (c == u'\r' && next + unit <= all.size() && at(next) == u'\n') {
            end = u"\r\n";
            next += unit;
        }
        add(start, i - start, next - i, end);
        start = i = next;
    }
    // The last line without an end (and in UTF-16, an odd byte left over).
    if (start < all.size()) add(start, all.size() - start, 0, TextView());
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
        const Line& line = document.lines[i];
        if (line.kind == LineKind::section) {
            if (inside) sections.back().end = i;
            inside = SameName(line.name, name);
            if (inside) sections.push_back(Section{i, document.lines.size(), i});
        } else if (inside && line.kind == LineKind::key) {
            sections.back().lastKey = i;
        }
    }
    return sections;
}

// The first key line of that name in any section of that name.
std::optional<std::size_t> FindKey(const Document& document, TextView section, TextView key) {
    for (const Section& found : SectionsNamed(document, section)) {
        for (std::size_t i = found.header + 1; i < found.end; ++i) {
            const Line& line = document.lines[i];
            if (line.kind == LineKind::key && SameName(line.name, key)) return i;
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
constexpr std::size_t kTemporaryDigits = 12;
// How many temporary names are tried before a write gives up.
constexpr int kTemporaryNameAttempts = 100;

bool IsTemporaryOf(const std::string& name, const std::string& target) {
    constexpr std::size_t kDigits = kTemporaryDigits;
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
        std::shared_ptr<const Document> document;
    };
    static constexpr std::size_t kFiles = 4;

    std::mutex mutex;
    std::map<fs::path, File> files;
    // The value last read, for the reads that follow with a larger buffer.
    std::shared_ptr<const Document> valueDocument;
    std::size_t valueLine = 0;
    Text value;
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
        if (known != nullptr && known->document->bytes == *read.bytes) {
            known->stamp = read.stamp;
            return {LoadStatus::loaded, known->document};
        }
        auto document = std::make_shared<const Document>(ParseDocument(std::move(*read.bytes)));
        Remember(path, File{read.stamp, document});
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
    for (std::size_t i = 0; i < kTemporaryDigits; ++i, bits >>= 4) suffix += kDigits[bits & 0xF];
    return suffix + ".tmp";
}

// Replaces the file's contents with the bytes: a new file beside it, on the disk before
// it takes the file's name.
bool ReplaceFile(const fs::path& target, const std::string& bytes,
                 std::optional<fs::perms> permissions) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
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

// Whether the file could be replaced: the directory takes a new file beside it.
bool CanReplace(const fs::path& target) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        fs::path temporary = target;
        temporary += TemporarySuffix();
        const profile::NewFileResult result = profile::ProbeNewFile(temporary);
        if (result != profile::NewFileResult::exists) return result == profile::NewFileResult::written;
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
    const Document& document = *loaded.document;

    std::string bytes;
    if (key == nullptr) {  // delete the section
        const std::vector<Section> sections = SectionsNamed(document, sectionName);
        if (sections.empty()) return true;
        bytes = document.bytes;
        for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
            const std::size_t from = document.Start(it->header);
            bytes.erase(from, document.Start(it->end) - from);
        }
    } else if (value == nullptr) {  // delete the key
        const auto found = FindKey(document, sectionName, keyName);
        if (!found) return true;
        bytes = document.Splice(*found, *found + 1, {});
    } else {
        const Text line = Text(keyName) + u"=" + value;
        if (const auto found = FindKey(document, sectionName, keyName)) {
            bytes = document.Replace(*found, line);
        } else if (const auto sections = SectionsNamed(document, sectionName); !sections.empty()) {
            const std::size_t at = sections.front().lastKey + 1;
            bytes = document.Splice(at, at, {line});
        } else {
            const std::size_t at = document.lines.size();
            bytes = document.Splice(at, at, {u"[" + Text(sectionName) + u"]", line});
        }
    }

    std::optional<fs::perms> permissions;
    if (loaded.status == LoadStatus::loaded) {
        // A file that cannot be opened for writing (read-only) is not replaced either,
        // nor is anything but a regular file.
        if (!profile::IsWritableRegularFile(path)) return false;
        // Nothing changes (a value written again as it is): the file stays as it is, but
        // the write is refused where a change would be.
        if (bytes == document.bytes) return CanReplace(path);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error) return false;
        permissions = status.permissions();
    } else if (!profile::CreateMissingFolders(path.parent_path())) {
        return false;
    }
    if (!ReplaceFile(path, bytes, permissions)) return false;
    // The next read compares the file with these bytes rather than parsing it again.
    cache_->Remember(path, Cache::File{std::nullopt, std::make_shared<const Document>(ParseDocument(std::move(bytes)))});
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
                    if (cache_->valueDocument != loaded.document || cache_->valueLine != *line) {
                        cache_->value = Text(Parse(loaded.document->LineText(*line)).value);
                        cache_->valueDocument = loaded.document;
                        cache_->valueLine = *line;
                    }
                    result = cache_->value;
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
