// The executable's location and the existence test of the settings file, over POSIX
// calls, reported with the Windows attribute bits and error codes the program reads.
#pragma once

#include <cstdint>

#include "core/system.h"

namespace vostrel::common {

// Windows error codes for the errno values the file calls give.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorFilenameExcedRange = 206;
inline constexpr std::uint32_t kErrorCantResolveFilename = 1921;
std::uint32_t WindowsErrorForErrno(int error);

class PosixFileSystem : public IFileSystem {
public:
    // A symbolic link is a reparse point; it is also a directory when its target is one
    // (as a directory link is marked on Windows).
    FileAttributes GetFileAttributes(const Text& path) override;
    std::uint32_t OpenForReading(const Text& path) override;
    // Looks the name up in its directory's listing.
    FileAttributes FindFirstFile(const Text& path) override;
    // The folder exists, is a folder, and this user may add entries to it (write and
    // search permission, not on a read-only file system).
    bool CanCreateFilesIn(const Text& folder) override;
};

// The XDG rule for one of the user's base folders: the variable's value (value) when it is
// an absolute path, else underHome in the home folder; empty when there is no home
// folder either. home is $HOME, or when that is unset or empty the user's entry in the
// user database.
std::string XdgUserFolder(const char* value, const char* home, const char* underHome);

// The configuration folder by that rule: $XDG_CONFIG_HOME, or the home folder's .config.
Text UserConfigFolderFrom(const char* xdgConfigHome, const char* home);

class ProcModule : public IModule {
public:
    // packaged: the program that a package installs, which never keeps its settings
    // beside itself.
    explicit ProcModule(bool packaged) : packaged_(packaged) {}
    // The running executable's full path (/proc/self/exe).
    Text ModuleFileName() override;
    TextView PathDelimiters() override { return u"/"; }
    // From this process's environment ($XDG_CONFIG_HOME, $HOME, the user database).
    Text UserConfigFolder() override;
    bool MayKeepSettingsBesideItself() override { return !packaged_; }

private:
    bool packaged_;
};

}  // namespace vostrel::common
