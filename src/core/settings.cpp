/*
 * Decides where the settings file lives and moves its values to and from it through the profile
 * service. SettingsPath picks the portable or the per-user location and may return an empty path;
 * TIniFile accepts that and then answers reads with their defaults. Integers are read as strings
 * and parsed here, and written values are checked for line breaks and quoted before the service
 * sees them, because its line-based format would otherwise change them.
 */
#include "core/settings.h"

#include <vector>

#include "core/text.h"

namespace vostrel {

namespace {

// The executable's directory with its trailing delimiter; empty for a bare name.
Text ExecutableDirectory(IModule& module) {
    const Text exe = module.ModuleFileName();
    const auto cut = exe.find_last_of(module.PathDelimiters());
    // The +1 keeps the delimiter, so "/opt/v/app" gives "/opt/v/" and a file name can be appended
    // directly.
    return cut == Text::npos ? Text() : exe.substr(0, cut + 1);
}

}  // namespace

Text PortableSettingsPath(IModule& module) { return ExecutableDirectory(module) + kSettingsFileName; }

Text SettingsPath(IModule& module, IFileSystem& files) {
    const Text directory = ExecutableDirectory(module);
    const Text portable = directory + kSettingsFileName;
    Text user = module.UserConfigFolder();
    const bool besideItself = module.MayKeepSettingsBesideItself();
    // No user folder: beside the executable, unless a package installed it, whose folder
    // is the system's: then nowhere.
    if (user.empty()) return besideItself ? portable : Text();
    // An existing file wins before write access is tested, so settings kept beside the executable
    // stay in use even in a folder this user cannot write to.
    if (besideItself) {
        if (SettingsFileExists(files, portable)) return portable;
        // A bare name lies in the working directory.
        if (files.CanCreateFilesIn(directory.empty() ? Text(u".") : directory)) return portable;
    }
    const TextView delimiters = module.PathDelimiters();
    const char16_t separator = delimiters.empty() ? u'/' : delimiters.front();
    while (user.size() > 1 && delimiters.find(user.back()) != TextView::npos) user.pop_back();
    // The trimming stops at one character: "/" stays as it is and gets no second separator, while
    // "/a//" becomes "/a" and gets one back. The early return for an empty folder is what makes
    // back() valid here.
    if (delimiters.find(user.back()) == TextView::npos) user += separator;
    return user + kSettingsFolderName + separator + kSettingsFileName;
}

bool SettingsFileExists(IFileSystem& files, const Text& path) {
    const FileAttributes found = files.GetFileAttributes(path);
    if (found.ok) {
        if (found.attributes & kFileAttributeDirectory) return false;
        // The attributes describe the link itself, so only opening it tells whether its target is
        // there. A sharing violation counts as found, since a file must exist to be in use.
        if (found.attributes & kFileAttributeReparsePoint) {
            const std::uint32_t error = files.OpenForReading(path);
            return error == 0 || error == kErrorSharingViolation;
        }
        return true;
    }
    // These errors settle that the name does not exist. Others, such as denied access, leave it
    // open, so the directory is searched for the name instead.
    if (found.error == kErrorFileNotFound || found.error == kErrorPathNotFound ||
        found.error == kErrorInvalidName)
        return false;
    const FileAttributes searched = files.FindFirstFile(path);
    return searched.ok && !(searched.attributes & kFileAttributeDirectory);
}

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> ParseProfileInteger(TextView text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= text.size()) return std::nullopt;

    std::size_t prefix = 0;
    if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X') {
        prefix = 1;
    } else if (text[i] == u'0' && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        prefix = 2;
    }
    if (prefix > 0) {
        i += prefix;
        if (i >= text.size()) return std::nullopt;
        std::uint32_t pattern = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) return std::nullopt;
            // Leading zeros do not count towards the eight digits: "$0000000001" is 1. A ninth
            // significant digit would push the top bits out of the pattern.
            if (significant > 0 || digit != 0) {
                if (++significant > 8) return std::nullopt;
            }
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        // Unsigned negation wraps without overflow: "-$1" becomes 0xFFFFFFFF, which is -1, and
        // "-$80000000" keeps its pattern.
        if (negative) pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    std::uint64_t magnitude = 0;
    // The negative side reaches one further, so "-2147483648" parses and "2147483648" does not.
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - u'0');
        // Testing after each digit keeps the 64-bit magnitude from overflowing, however long the
        // text is.
        if (magnitude > limit) return std::nullopt;
    }
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(value);
}

bool IsProfileSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x1A; }

namespace {

bool NeedsQuotes(char16_t c) { return c == u'"' || c == u'\'' || IsProfileSpace(c); }

}  // namespace

Text QuoteProfileValue(const Text& text) {
    // The test for empty text must come first, as front() and back() need a character. Quotes
    // inside the text are left alone, but "a" with its own quotes gets a second pair, of which the
    // service strips only the outer one.
    if (text.empty() || (!NeedsQuotes(text.front()) && !NeedsQuotes(text.back()))) return text;
    return u"\"" + text + u"\"";
}

bool HasLineBreak(TextView text) { return FirstLine(text).size() != text.size(); }

TextView FirstLine(TextView text) { return text.substr(0, text.find_first_of(u"\r\n")); }

TIniFile::TIniFile(IProfileService& profile, Text path)
    : profile_(profile), path_(std::move(path)) {}

TIniFile::~TIniFile() {
    if (!path_.empty()) profile_.WritePrivateProfileString(nullptr, nullptr, nullptr, path_);
}

Text TIniFile::ReadString(const char16_t* section, const Text& key, const Text& defaultValue) {
    if (path_.empty()) return defaultValue;
    // With 2048 units a value of up to 2046 returns at once. A length of 2047 is either a cut
    // value or an exact fit, so the loop asks again with 4096.
    std::vector<char16_t> buffer(2048);
    for (;;) {
        const auto size = static_cast<std::uint32_t>(buffer.size());
        const std::uint32_t length = profile_.GetPrivateProfileString(
            section, key.c_str(), defaultValue.c_str(), buffer.data(), size, path_);
        // A full buffer may mean a cut value: ask again with a larger one.
        if (length + 1 < size) return Text(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::int32_t TIniFile::ReadInteger(const char16_t* section, const Text& key,
                                   std::int32_t defaultValue) {
    // The empty default makes a missing key fail to parse, so it ends in defaultValue just as a
    // malformed value does, while a stored 0 is returned as 0.
    return ParseProfileInteger(ReadString(section, key, Text())).value_or(defaultValue);
}

void TIniFile::WriteString(const char16_t* section, const Text& key, const Text& value) {
    if (path_.empty() || HasLineBreak(value)) ThrowWriteError();
    const Text stored = QuoteProfileValue(value);
    if (!profile_.WritePrivateProfileString(section, key.c_str(), stored.c_str(), path_))
        ThrowWriteError();
}

void TIniFile::WriteInteger(const char16_t* section, const Text& key, std::uint32_t value) {
    WriteString(section, key, DecimalText(value));
}

void TIniFile::ThrowWriteError() const {
    throw Error(u"Unable to write to " + (path_.empty() ? Text(kSettingsFileName) : path_));
}

}  // namespace vostrel
