// sway's IPC socket: its framing ("i3-ipc", length, type, payload) and a blocking
// exchange of one request and its reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vostrel::sway::ipc {

inline constexpr std::uint32_t kRunCommand = 0;
inline constexpr std::uint32_t kGetTree = 4;
inline constexpr std::uint32_t kSubscribe = 2;
inline constexpr std::uint32_t kGetConfig = 9;
inline constexpr std::uint32_t kEventBit = 0x80000000u;

// How long an exchange waits for sway.
inline constexpr int kReplyTimeoutSeconds = 2;

// A connection to the socket at path, with the timeout above on sending and receiving;
// -1 when it cannot be made.
int Connect(const char* path);

std::string Encode(std::uint32_t type, const std::string& payload);

// A complete message at the start of the bytes: its size, or 0 while it is incomplete.
std::size_t Decode(const std::string& bytes, std::uint32_t& type, std::string& payload);

// Sends a request and reads its reply; false when either fails or the reply is of another
// type. After a failure the connection's stream is out of step: close it.
bool Exchange(int fd, std::uint32_t type, const std::string& payload, std::string& reply);

}  // namespace vostrel::sway::ipc
