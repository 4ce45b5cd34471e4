// One running copy per user session: an exclusive lock on a file in the user's
// runtime directory, held for the life of the process. The system drops it when the
// process ends, however it ends.
#pragma once

#include <string>

namespace vostrel::x11 {

class InstanceLock {
public:
    enum class State { Acquired, HeldElsewhere, Unavailable };

    // name: the lock's name ("Vostrel"); the file is <runtime dir>/<name>.lock.
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    const std::string& path() const { return path_; }

    // $XDG_RUNTIME_DIR when it names an absolute path; else /tmp/vostrel-<uid>, created
    // 0700 when missing and used only when it is a real directory owned by the user and
    // closed to others. Empty when neither can be had.
    static std::string RuntimeDirectory();

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string path_;
};

}  // namespace vostrel::x11
