#include "durable_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vostrel::profile {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

NewFileResult WriteNewFileSynced(const std::filesystem::path& path, std::string_view bytes,
                                 std::optional<std::filesystem::perms> permissions) {
    // With permissions to set, nobody else may read the file before they are set.
    const mode_t createMode = permissions ? S_IRUSR | S_IWUSR : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0) return errno == EEXIST ? NewFileResult::exists : NewFileResult::failed;
    bool ok = WriteAll(fd, bytes);
    if (ok && permissions)
        ok = ::fchmod(fd, static_cast<mode_t>(*permissions & std::filesystem::perms::mask)) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok ? NewFileResult::written : NewFileResult::failed;
}

bool CreateMissingFolders(const std::filesystem::path& directory) {
    if (directory.empty()) return true;
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    if (errno != ENOENT) return false;
    const std::filesystem::path parent = directory.parent_path();
    if (parent != directory && !CreateMissingFolders(parent)) return false;
    if (::mkdir(directory.c_str(), S_IRWXU) == 0) return true;
    // Made by someone else in the meantime.
    return errno == EEXIST && ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RenameOverFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (::rename(source.c_str(), target.c_str()) != 0) return false;
    // The rename itself is on the disk once the directory is.
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

}  // namespace vostrel::profile
