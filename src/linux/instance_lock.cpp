/*
 * Takes a non-blocking flock on a per-name file and keeps the descriptor open until destruction,
 * as closing it drops the lock. Each early return in the constructor leaves the state Unavailable.
 */
#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vostrel::x11 {

namespace {

bool PrivateDirectory(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR below.
    if (lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string InstanceLock::RuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    const std::string fallback = "/tmp/vostrel-" + std::to_string(geteuid());
    // A directory left by an earlier start gives EEXIST and goes on to the ownership check.
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return PrivateDirectory(fallback) ? fallback : std::string();
}

InstanceLock::InstanceLock(const std::string& name) {
    const std::string directory = RuntimeDirectory();
    if (directory.empty()) return;
    path_ = directory + "/" + name + ".lock";
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd_ < 0) return;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
    } else {
        // With LOCK_NB, a lock held through another open of the file fails at once with
        // EWOULDBLOCK.
        state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    }
}

InstanceLock::~InstanceLock() {
    // The file stays: removing it would let a third start lock a fresh file while a
    // second one still waits on the old one.
    if (fd_ >= 0) close(fd_);
}

}  // namespace vostrel::x11
