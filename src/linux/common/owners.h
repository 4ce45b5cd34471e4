// Owners of the raw resources that C libraries hand out: a file descriptor, and any
// pointer with the function that frees it (std::unique_ptr<T, Freed<function>>).
#pragma once

#include <unistd.h>

#include <memory>
#include <utility>

namespace vostrel::common {

// A file descriptor, closed when its owner goes; -1 holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The deleter that frees a pointer with the library's own function:
// std::unique_ptr<GSettings, Freed<g_object_unref>>.
template <auto free>
struct Freed {
    template <class T>
    void operator()(T* pointer) const {
        free(pointer);
    }
};

template <class T, auto free>
using Owned = std::unique_ptr<T, Freed<free>>;

}  // namespace vostrel::common
