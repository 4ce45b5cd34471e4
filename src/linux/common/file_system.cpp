/*
 * Answers questions about files with POSIX calls and translates the results into Windows attribute
 * bits and error codes, and works out the user's base folders and the executable's own path. Paths
 * come in as Text and are converted to UTF-8 for the system calls. The three lookups of a path
 * share WindowsErrorForErrno, and the two that report attributes share AttributesOf.
 */
#include "linux/common/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/text.h"

namespace vostrel::common {

namespace {

// Closes a directory stream on every path out.
class DirectoryStream {
public:
    explicit DirectoryStream(const std::string& path) : dir_(opendir(path.c_str())) {}
    ~DirectoryStream() {
        if (dir_ != nullptr) closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// Expects the mode of the path itself, not of a link's target; otherwise the link branch would
// never be reached. A link to a folder gets both bits, a dangling link the reparse point bit
// alone.
std::uint32_t AttributesOf(const std::string& path, mode_t mode) {
    if (S_ISDIR(mode)) return kFileAttributeDirectory;
    if (S_ISLNK(mode)) {
        struct stat target {};
        std::uint32_t attributes = kFileAttributeReparsePoint;
        if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= kFileAttributeDirectory;
        return attributes;
    }
    return kFileAttributeArchive;
}

}  // namespace

std::uint32_t WindowsErrorForErrno(int error) {
    switch (error) {
    case 0: return 0;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kErrorAccessDenied;
    case ETXTBSY:
    case EBUSY: return kErrorSharingViolation;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case ELOOP: return kErrorCantResolveFilename;
    case EINVAL:
    case EILSEQ: return kErrorInvalidName;
    default: return kErrorGenFailure;
    }
}

FileAttributes PosixFileSystem::GetFileAttributes(const Text& path) {
    const std::string name = ToUtf8(path);
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0) return {false, 0, WindowsErrorForErrno(errno)};
    return {true, AttributesOf(name, info.st_mode), 0};
}

// Only tests whether the file can be opened: the descriptor is closed at once and nothing is read.
// 0 means success.
std::uint32_t PosixFileSystem::OpenForReading(const Text& path) {
    // Non-blocking, so that a named pipe does not wait for a writer.
    const int fd = open(ToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return WindowsErrorForErrno(errno);
    close(fd);
    return 0;
}

FileAttributes PosixFileSystem::FindFirstFile(const Text& path) {
    const std::string name = ToUtf8(path);
    const std::size_t slash = name.find_last_of('/');
    // "/etc/hosts" splits into "/etc" and "hosts", "/hosts" into "/" and "hosts", and a bare
    // "hosts" is looked up in the current directory.
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    DirectoryStream dir(directory);
    if (dir.get() == nullptr || leaf.empty()) return {false, 0, WindowsErrorForErrno(errno)};
    while (const dirent* entry = readdir(dir.get())) {
        // Names are compared byte for byte, so case matters and "*" is no wildcard.
        if (leaf != entry->d_name) continue;
        struct stat info {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            return {true, AttributesOf(name, info.st_mode), 0};
        // The entry is listed but cannot be looked at: judge it by its listed type.
        return {true, entry->d_type == DT_DIR ? kFileAttributeDirectory : kFileAttributeArchive, 0};
    }
    return {false, 0, kErrorFileNotFound};
}

bool PosixFileSystem::CanCreateFilesIn(const Text& folder) {
    const std::string name = ToUtf8(folder);
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder here, unlike in
    // GetFileAttributes.
    if (stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return access(name.c_str(), W_OK | X_OK) == 0;
}

// With no usable value and the home folder "/home/u", ".config" gives "/home/u/.config"; the slash
// is added only when the home folder does not end in one.
std::string XdgUserFolder(const char* value, const char* home, const char* underHome) {
    // A relative value is invalid and ignored.
    if (value != nullptr && value[0] == '/') return value;
    std::string folder = home != nullptr ? home : "";
    if (folder.empty()) {
        // The record belongs to the C library and a later lookup may overwrite it, so the folder
        // is copied out at once.
        if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
            folder = user->pw_dir;
    }
    if (folder.empty() || folder.front() != '/') return {};
    if (folder.back() != '/') folder += '/';
    return folder + underHome;
}

Text UserConfigFolderFrom(const char* xdgConfigHome, const char* home) {
    return FromUtf8(XdgUserFolder(xdgConfigHome, home, ".config"));
}

Text ProcModule::UserConfigFolder() {
    return UserConfigFolderFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

Text ProcModule::ModuleFileName() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return Text();
        // readlink cuts a long path without an error and adds no terminator. A result that fills
        // the buffer may therefore be cut, so 256 bytes in a 256-byte buffer lead to another try
        // with 512, while 255 are known to be complete.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return FromUtf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vostrel::common
