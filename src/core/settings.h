// The settings file: where it lives, whether it exists, and reading and writing its
// values through the profile-string service.
#pragma once

#include <cstdint>
#include <optional>

#include "core/system.h"

namespace vostrel {

inline constexpr char16_t kSettingsSection[] = u"配置";
inline constexpr char16_t kSettingsFileName[] = u"config.ini";
// The program's folder inside the user's configuration folder.
inline constexpr char16_t kSettingsFolderName[] = u"vostrel";

// The executable's directory (cut after the last delimiter, which it keeps) + config.ini.
Text PortableSettingsPath(IModule& module);

// Where the settings file is. Beside the executable when the system has no user
// configuration folder (Windows); beside it too (portable use), unless the program was
// installed by a package, when a config.ini exists there, or when this user may create
// files in that directory. Otherwise in the user's configuration folder:
// <UserConfigFolder>/vostrel/config.ini, which the settings store creates at the first
// save. Empty (nowhere) for a program installed by a package when the user has no such
// folder: it never keeps settings beside itself. Asks the system only what the decision
// still needs, in that order.
Text SettingsPath(IModule& module, IFileSystem& files);

// An entry of that name exists and is not a directory; a link counts only when its
// target opens for reading (or is merely in use).
bool SettingsFileExists(IFileSystem& files, const Text& path);

// The profile integer syntax: spaces, an optional sign, then "$" / "x" / "X" / "0x" /
// "0X" and at most eight significant hex digits (a signed 32-bit pattern), or decimal
// digits within the signed 32-bit range; nothing after. nullopt when it does not parse.
std::optional<std::int32_t> ParseProfileInteger(TextView text);

// What the profile service trims around names and values: white space and the DOS
// end-of-file character.
bool IsProfileSpace(char16_t c);

// The form in which a text is stored so that it reads back unchanged: the profile
// service trims surrounding white space and strips one pair of matching quotes, so a
// text that begins or ends with either is wrapped in one pair of double quotes.
Text QuoteProfileValue(const Text& text);

// A line break inside a value would end the line and could start a new key or section.
bool HasLineBreak(TextView text);
// What a one-line text field keeps of a text put into it: all before its first line
// break (CR or LF), or the whole text when it has none.
TextView FirstLine(TextView text);

// One settings file, open for the life of a handler. Opening touches nothing; releasing
// asks the service to flush the file. Without a path (nowhere to keep settings) every
// read gives its default and every write is refused; the service is never asked.
class TIniFile {
public:
    TIniFile(IProfileService& profile, Text path);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The whole value, however long (the buffer grows until it fits).
    Text ReadString(const char16_t* section, const Text& key, const Text& defaultValue);
    std::int32_t ReadInteger(const char16_t* section, const Text& key, std::int32_t defaultValue);
    // Throws Error("Unable to write to <path>") when the write is refused, and for a value
    // with a line break, which the file cannot hold ("<path>" is config.ini without a path).
    void WriteString(const char16_t* section, const Text& key, const Text& value);
    void WriteInteger(const char16_t* section, const Text& key, std::uint32_t value);


private:
    [[noreturn]] void ThrowWriteError() const;

    IProfileService& profile_;
    Text path_;
};

}  // namespace vostrel
