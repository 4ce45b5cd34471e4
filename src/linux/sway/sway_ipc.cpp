/*
 * Opens a Unix stream socket, frames messages and moves them over it. Exchange sends what Encode
 * builds, then reads the header first, since its length field tells how much follows. Decode
 * parses the same layout from bytes already gathered, without touching a socket. No state is kept
 * between calls; the caller owns the descriptor.
 */
#include "linux/sway/sway_ipc.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vostrel::sway::ipc {

namespace {

// A brace list adds no terminating zero, so sizeof is 6 here and a header takes 14 bytes.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;

bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL makes a closed peer
        // an error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, into + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the peer closed; a timeout comes as -1 and bounds each recv, not the whole
        // message.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int Connect(const char* path) {
    // An equal length is refused too, as strcpy below also writes the terminating zero.
    if (path == nullptr || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    timeval timeout{kReplyTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Encode(std::uint32_t type, const std::string& payload) {
    std::string bytes(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes + payload;
}

std::size_t Decode(const std::string& bytes, std::uint32_t& type, std::string& payload) {
    if (bytes.size() < kHeaderSize) return 0;
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + sizeof kMagic, 4);
    std::memcpy(&type, bytes.data() + sizeof kMagic + 4, 4);
    // For a payload of 5 bytes, 18 bytes give 0 and 19 give 19; type is already overwritten by
    // then, payload not.
    if (bytes.size() < kHeaderSize + length) return 0;
    payload.assign(bytes, kHeaderSize, length);
    return kHeaderSize + length;
}

bool Exchange(int fd, std::uint32_t type, const std::string& payload, std::string& reply) {
    char header[kHeaderSize];
    if (!SendAll(fd, Encode(type, payload)) || !ReceiveAll(fd, header, sizeof header) ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return false;
    std::uint32_t length = 0;
    std::uint32_t replyType = 0;
    std::memcpy(&length, header + sizeof kMagic, 4);
    std::memcpy(&replyType, header + sizeof kMagic + 4, 4);
    reply.assign(length, '\0');
    // A length of 0 succeeds without a recv.
    return ReceiveAll(fd, reply.data(), length) && replyType == type;
}

}  // namespace vostrel::sway::ipc
