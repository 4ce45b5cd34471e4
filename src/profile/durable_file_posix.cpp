/*
 * Reads and replaces files with POSIX calls. A replacement takes two steps in a fixed order:
 * WriteNewFileSynced puts the bytes on the disk under a new name, and RenameOverFile then moves
 * that name over the target, so that a reader opens either the old contents or the new.
 * ReadRegularFile builds its stamp from the open descriptor and lets the caller decide by it
 * whether the bytes are read.
 */
#include "profile/durable_file.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vostrel::profile {

namespace {

// write may take fewer bytes than it was given, so the loop drops the part taken and goes on: of
// 10 bytes with 4 taken, 6 remain. EINTR means that none were taken, and the same bytes are tried
// again.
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

// Closes a descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A change made within this time of a file's last one may leave its times unchanged
// (file systems keep times in ticks of up to two seconds).
constexpr std::int64_t kSettleNanoseconds = 3000000000;

}  // namespace

ReadResult ReadRegularFile(const std::filesystem::path& path,
                           const std::function<bool(const FileStamp&)>& wantBytes) {
    // Non-blocking: opening a named pipe would otherwise wait for a writer, and some
    // devices wait too. O_NOCTTY: a terminal never becomes ours.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // ENOTDIR means that something on the way to the name is not a folder, so the name cannot
    // exist either.
    if (fd.get() < 0) {
        return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::unreadable,
                {}, std::nullopt};
    }
    struct stat info {};
    // Asked of the descriptor, not the path: the answer holds for the file being read even if its
    // name has passed to another file since.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {ReadStatus::unreadable, {}, std::nullopt};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.file = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = Nanoseconds(info.st_mtim);
    stamp.changed = Nanoseconds(info.st_ctim);
    // A file last changed at second 10 is not settled at second 13, but is at 13.5. Times in the
    // future never count as settled.
    const std::int64_t settledBefore = Nanoseconds(now) - kSettleNanoseconds;
    stamp.settled = stamp.modified < settledBefore && stamp.changed < settledBefore;
    if (!wantBytes(stamp)) return {ReadStatus::read, stamp, std::nullopt};

    std::string bytes;
    // The extra byte leaves room for the read that finds the end: 100 bytes fill 100 of 101, and
    // the next read gives 0. It also keeps an empty file's buffer above zero, which doubling
    // needs.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        // Reached when the file has grown since fstat; a read with no room would return 0 and pass
        // for the end.
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {ReadStatus::unreadable, stamp, std::nullopt};
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return {ReadStatus::read, stamp, std::move(bytes)};
}

bool IsWritableRegularFile(const std::filesystem::path& path) {
    const Descriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    return fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
}

NewFileResult WriteNewFileSynced(const std::filesystem::path& path, std::string_view bytes,
                                 std::optional<std::filesystem::perms> permissions) {
    // With permissions to set, nobody else may read the file before they are set.
    const mode_t createMode = permissions ? S_IRUSR | S_IWUSR : 0666;
    // O_EXCL refuses a name already taken, even by a link, so no existing file is written to.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0) return errno == EEXIST ? NewFileResult::exists : NewFileResult::failed;
    bool ok = WriteAll(fd, bytes);
    // Unlike the mode given to open, fchmod is not narrowed by the umask: under 022, a wanted 0664
    // stays 0664. It comes before fsync so that the flush covers it too.
    if (ok && permissions)
        ok = ::fchmod(fd, static_cast<mode_t>(*permissions & std::filesystem::perms::mask)) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok ? NewFileResult::written : NewFileResult::failed;
}

// For a/b/c with only a present, the recursion climbs to a, then makes b and c on the way back. A
// relative path can climb to an empty parent, which counts as present; a root is its own parent
// and ends the climb.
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

NewFileResult ProbeNewFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return errno == EEXIST ? NewFileResult::exists : NewFileResult::failed;
    ::close(fd);
    return ::unlink(path.c_str()) == 0 ? NewFileResult::written : NewFileResult::failed;
}

bool RenameOverFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (::rename(source.c_str(), target.c_str()) != 0) return false;
    // The rename itself is on the disk once the directory is.
    std::filesystem::path directory = target.parent_path();
    // A bare file name has an empty parent, which open would refuse.
    if (directory.empty()) directory = ".";
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

}  // namespace vostrel::profile
