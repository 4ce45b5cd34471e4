// sway's IPC as the hotkey service speaks it, against a stand-in for sway on a socket of
// the test's own: requests and their replies stay in step after a reply that came late.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/sway/sway_focus.h"
#include "linux/sway/sway_hotkeys.h"

namespace vostrel::sway {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;

std::string Message(std::uint32_t type, const std::string& payload) {
    std::string bytes(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes + payload;
}

// Answers every request at once, but for the first run_command that holds each of `late`:
// its answer (a failure) waits until the next request comes on the same connection, and
// goes just before that one's. A client that gave up on the late answer and went on on the
// same connection then reads it as the answer to its next request.
class FakeSway {
public:
    explicit FakeSway(std::vector<std::string> late) : late_(std::move(late)) {
        std::string pattern = "/tmp/vostrel-ipc-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        path_ = folder_ + "/sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 || ::pipe(stop_) != 0)
            std::abort();
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeSway() {
        const char byte = 0;
        (void)::write(stop_[1], &byte, 1);
        thread_.join();
        for (const auto& [fd, buffer] : clients_) ::close(fd);
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
        std::filesystem::remove_all(folder_);
    }
    const std::string& path() const { return path_; }

    // The run_command payloads, each with the number of the connection it came on.
    std::vector<std::pair<int, std::string>> commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

private:
    void Serve() {
        for (;;) {
            std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const auto& [fd, buffer] : clients_) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents != 0) return;
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client >= 0) {
                    clients_[client] = {};
                    numbers_[client] = ++connections_;
                }
            }
            for (std::size_t index = 2; index < fds.size(); ++index)
                if (fds[index].revents != 0) Read(fds[index].fd);
        }
    }

    void Read(int fd) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            ::close(fd);
            clients_.erase(fd);
            if (held_ == fd) held_ = -1;
            return;
        }
        std::string& buffer = clients_[fd];
        buffer.append(chunk, static_cast<std::size_t>(n));
        while (buffer.size() >= kHeaderSize) {
            std::uint32_t length = 0;
            std::uint32_t type = 0;
            std::memcpy(&length, buffer.data() + sizeof kMagic, 4);
            std::memcpy(&type, buffer.data() + sizeof kMagic + 4, 4);
            if (buffer.size() < kHeaderSize + length) break;
            const std::string payload = buffer.substr(kHeaderSize, length);
            buffer.erase(0, kHeaderSize + length);
            Answer(fd, type, payload);
        }
    }

    void Answer(int fd, std::uint32_t type, const std::string& payload) {
        if (held_ == fd) {
            Send(fd, Message(0, R"([{"success":false,"error":"late"}])"));
            held_ = -1;
        }
        if (type == 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.emplace_back(numbers_[fd], payload);
            }
            for (auto late = late_.begin(); late != late_.end(); ++late) {
                if (payload.find(*late) == std::string::npos) continue;
                late_.erase(late);
                held_ = fd;
                return;
            }
            Send(fd, Message(0, R"([{"success":true}])"));
        } else if (type == 2) {
            Send(fd, Message(2, R"({"success":true})"));
        } else if (type == 9) {
            Send(fd, Message(9, R"({"config":"bindsym F9 exec user\n"})"));
        }
    }

    static void Send(int fd, const std::string& bytes) {
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    std::vector<std::string> late_;
    std::string folder_;
    std::string path_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::map<int, std::string> clients_;  // connection -> bytes not yet handled
    std::map<int, int> numbers_;          // connection -> its number, in order of arrival
    int connections_ = 0;
    int held_ = -1;  // the connection whose answer waits
    std::mutex mutex_;
    std::vector<std::pair<int, std::string>> commands_;
};

// $SWAYSOCK names the fake for the test's time.
class SwaySocket {
public:
    explicit SwaySocket(const std::string& path) {
        const char* before = std::getenv("SWAYSOCK");
        had_ = before != nullptr;
        if (had_) saved_ = before;
        setenv("SWAYSOCK", path.c_str(), 1);
    }
    ~SwaySocket() {
        if (had_)
            setenv("SWAYSOCK", saved_.c_str(), 1);
        else
            unsetenv("SWAYSOCK");
    }

private:
    bool had_ = false;
    std::string saved_;
};

class SwayIpc : public testing::Test {
protected:
    int argc_ = 1;
    char name_[20] = "linux_sway_ipc_test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication application_{argc_, argv_};
};

TEST_F(SwayIpc, ARequestAfterALateReplyGetsItsOwnAnswer) {
    FakeSway sway({"F2"});
    {
        const SwaySocket socket(sway.path());
        SwayHotKeys hotKeys([](std::int32_t) {});
        ASSERT_TRUE(hotKeys.ok());
        // sway does not answer in time: the registration fails.
        EXPECT_FALSE(hotKeys.RegisterHotKey(1, 0, 0x71));
        // The requests after it get their own answers: each key binds, and each gives
        // its binding back.
        EXPECT_TRUE(hotKeys.RegisterHotKey(2, 0, 0x72));
        EXPECT_TRUE(hotKeys.RegisterHotKey(3, 0, 0x73));
        EXPECT_TRUE(hotKeys.UnregisterHotKey(3));
        // The user's own key stays refused.
        EXPECT_FALSE(hotKeys.RegisterHotKey(4, 0, 0x78));
    }
    const auto commands = sway.commands();
    ASSERT_EQ(commands.size(), 6u);
    const int late = commands[0].first;
    EXPECT_EQ(commands[0].second.rfind("bindsym F2 ", 0), 0u) << commands[0].second;
    // sway may have added the binding and answered too late: no slot keeps it, so it is
    // taken back at once, on a new connection.
    EXPECT_EQ(commands[1].second, "unbindsym F2");
    EXPECT_NE(commands[1].first, late) << "the next request went on the connection that was out of step";
    EXPECT_EQ(commands[2].second.rfind("bindsym F3 ", 0), 0u) << commands[2].second;
    EXPECT_EQ(commands[3].second.rfind("bindsym F4 ", 0), 0u) << commands[3].second;
    EXPECT_EQ(commands[4].second, "unbindsym F4");
    // At the end, the binding that is left is given back.
    EXPECT_EQ(commands[5].second, "unbindsym F3");
}

// An unbindsym without an answer leaves a binding that sway may still hold: it is asked
// again at the next registration or release, or at the end, until sway answers.
TEST_F(SwayIpc, ABindingThatSwayMayHoldIsUnboundUntilSwayAnswers) {
    // The bindsym of F2 and the unbindsym that follows it, and F3's release.
    FakeSway sway({"bindsym F2", "unbindsym F2", "unbindsym F3"});
    {
        const SwaySocket socket(sway.path());
        SwayHotKeys hotKeys([](std::int32_t) {});
        ASSERT_TRUE(hotKeys.ok());
        EXPECT_FALSE(hotKeys.RegisterHotKey(1, 0, 0x71));
        EXPECT_TRUE(hotKeys.RegisterHotKey(2, 0, 0x72));
        EXPECT_TRUE(hotKeys.UnregisterHotKey(2));
    }
    std::vector<std::string> payloads;
    for (const auto& [connection, payload] : sway.commands()) payloads.push_back(payload.substr(0, payload.find(" nop")));
    EXPECT_EQ(payloads, (std::vector<std::string>{"bindsym F2", "unbindsym F2",  // both late
                                                  "unbindsym F2", "bindsym F3",   // at the next registration
                                                  "unbindsym F3",                 // late
                                                  "unbindsym F3"}));              // at the end
}

}  // namespace
}  // namespace vostrel::sway

namespace vostrel::sway {
namespace {

// sway's tree: outputs, workspaces, tiled and floating containers. The focused window is
// found at any depth, a Wayland window by its app_id, an Xwayland one by its class.
TEST(SwayFocus, TheFocusedWindowsNamesFromTheTree) {
    const auto tree = [](const std::string& tiled, const std::string& floating) {
        return R"({"type":"root","focused":false,"nodes":[{"type":"output","focused":false,"nodes":[
            {"type":"workspace","name":"1","focused":false,"nodes":[)" + tiled + R"(],"floating_nodes":[)" +
               floating + R"(]}]}]})";
    };
    const std::string foot = R"({"type":"con","focused":true,"app_id":"foot","nodes":[]})";
    const std::string xterm =
        R"({"type":"con","focused":true,"app_id":null,"window_properties":{"class":"XTerm","instance":"xterm"},"nodes":[]})";
    const std::string other = R"({"type":"con","focused":false,"app_id":"org.gnome.gedit","nodes":[]})";
    const std::string split = R"({"type":"con","focused":false,"nodes":[)" + other + "," + foot + "]}";
    struct Case {
        const char* what;
        std::string tree;
        std::vector<Text> names;
    } cases[] = {
        {"a Wayland window", tree(other + "," + foot, ""), {u"foot"}},
        {"inside a split", tree(split, ""), {u"foot"}},
        {"floating Xwayland", tree(other, xterm), {u"xterm", u"XTerm"}},
        {"nothing focused", tree(other, ""), {}},
        // An empty workspace has the focus: it is no window.
        {"a workspace", R"({"type":"root","nodes":[{"type":"workspace","focused":true,"nodes":[]}]})", {}},
        {"not JSON", "i3-ipc", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FocusedApplicationInTree(c.tree), c.names) << c.what;
}

}  // namespace
}  // namespace vostrel::sway
