/*
 * Takes a non-blocking lock on a file and keeps the outcome in state_. The constructor does all
 * the work: it picks the directory, builds the path, opens the file and tries the lock, and any
 * step that fails before the lock leaves the state at Unavailable. It uses the name as given, so a
 * caller that wants one lock per display passes the result of LockName.
 */
#include "linux/common/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vostrel::common {

namespace {

// lstat does not follow links, so a link to a suitable directory is refused. Mode 0700 passes,
// 0750 does not.
bool PrivateDirectory(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string InstanceLock::LockName(const std::string& base, const std::string& display) {
    if (display.empty()) return base;
    std::string server = display;
    const std::size_t colon = server.rfind(':');
    if (colon != std::string::npos) {
        // The search starts at the last colon, so dots in a host name stay: "a.b:0.1" becomes
        // "a.b:0".
        const std::size_t dot = server.find('.', colon);
        if (dot != std::string::npos) server.erase(dot);
    }
    static const char digits[] = "0123456789abcdef";
    std::string name = base + "-";
    for (const char c : server) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '.' || byte == '-') {
            name += c;
        } else {
            // "_" is itself escaped, as "_5f", so two different servers cannot end up with one
            // name; "/" becomes "_2f" and cannot split the path.
            name += '_';
            name += digits[byte >> 4];
            name += digits[byte & 15];
        }
    }
    return name;
}

std::string InstanceLock::RuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    const std::string fallback = "/tmp/vostrel-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return PrivateDirectory(fallback) ? fallback : std::string();
}

InstanceLock::InstanceLock(const std::string& name) {
    const std::string directory = RuntimeDirectory();
    if (directory.empty()) return;
    path_ = directory + "/" + name + ".lock";
    // Close-on-exec matters for the lock too: a program started from here would otherwise inherit
    // the descriptor and could hold the lock after this process ends.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd_ < 0) return;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
    } else {
        state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    }
}

InstanceLock::~InstanceLock() {
    // The file stays: removing it would let a third start lock a fresh file while a
    // second one still waits on the old one.
    if (fd_ >= 0) close(fd_);
}

}  // namespace vostrel::common
