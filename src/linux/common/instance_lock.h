// One running copy per user and X display: an exclusive lock on a file in the user's
// runtime directory, held for the life of the process. The system drops it when the
// process ends, however it ends. The runtime directory is shared by every session of the
// user, and hotkeys and the clipboard belong to one X server: the lock's name carries the
// display's name (see LockName).
#pragma once

#include <string>

namespace vostrel::common {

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

    // The lock's name for a display: "<base>-<server>", where <server> is the display's
    // name without its screen number (":0.1" and ":0" are one server, with one keyboard
    // and one clipboard), every character but letters, digits, "." and "-" written as
    // "_" and two hexadecimal digits (":0" -> "_3a0", "host:1.0" -> "host_3a1"). No
    // display: the base alone.
    static std::string LockName(const std::string& base, const std::string& display);

    // $XDG_RUNTIME_DIR when it names an absolute path; else /tmp/vostrel-<uid>, created
    // 0700 when missing and used only when it is a real directory owned by the user and
    // closed to others. Empty when neither can be had.
    static std::string RuntimeDirectory();

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string path_;
};

}  // namespace vostrel::common
