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
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

    // The answer to GET_TREE.
    void SetTree(std::string tree) {
        std::lock_guard<std::mutex> lock(mutex_);
        tree_ = std::move(tree);
    }
    // The payload of the last subscription.
    std::string subscription() {
        std::lock_guard<std::mutex> lock(mutex_);
        return subscription_;
    }
    // Sends events, in their order and in one write, on the last subscription's connection.
    void Emit(const std::vector<std::pair<std::uint32_t, std::string>>& events) {
        std::string bytes;
        for (const auto& [type, payload] : events) bytes += Message(type, payload);
        std::lock_guard<std::mutex> lock(mutex_);
        Send(subscriber_, bytes);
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
            {
                std::lock_guard<std::mutex> lock(mutex_);
                subscription_ = payload;
                subscriber_ = fd;
            }
            Send(fd, Message(2, R"({"success":true})"));
        } else if (type == 4) {
            std::lock_guard<std::mutex> lock(mutex_);
            Send(fd, Message(4, tree_));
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
    std::string tree_ = R"({"type":"root","nodes":[]})";
    std::string subscription_;
    int subscriber_ = -1;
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
TEST(SwayFocus, TheFocusedWindowFromTheTree) {
    const auto tree = [](const std::string& tiled, const std::string& floating) {
        return R"({"type":"root","focused":false,"nodes":[{"type":"output","focused":false,"nodes":[
            {"type":"workspace","name":"1","focused":false,"nodes":[)" + tiled + R"(],"floating_nodes":[)" +
               floating + R"(]}]}]})";
    };
    const std::string foot = R"({"id":5,"type":"con","focused":true,"app_id":"foot","pid":46,"nodes":[]})";
    const std::string xterm =
        R"({"id":6,"type":"con","focused":true,"app_id":null,"pid":58,"window_properties":{"class":"XTerm","instance":"xterm"},"nodes":[]})";
    const std::string other = R"({"id":7,"type":"con","focused":false,"app_id":"org.gnome.gedit","pid":9,"nodes":[]})";
    const std::string split = R"({"type":"con","focused":false,"nodes":[)" + other + "," + foot + "]}";
    struct Case {
        const char* what;
        std::string tree;
        std::vector<Text> names;
        long pid;
    } cases[] = {
        {"a Wayland window", tree(other + "," + foot, ""), {u"foot"}, 46},
        {"inside a split", tree(split, ""), {u"foot"}, 46},
        {"floating Xwayland", tree(other, xterm), {u"xterm", u"XTerm"}, 58},
        {"nothing focused", tree(other, ""), {}, 0},
        // An empty workspace has the focus: it is no window.
        {"a workspace", R"({"type":"root","nodes":[{"type":"workspace","focused":true,"nodes":[]}]})", {}, 0},
        {"not JSON", "i3-ipc", {}, 0},
    };
    for (const Case& c : cases) {
        const common::FocusedWindow window = FocusedWindowInTree(c.tree);
        EXPECT_EQ(window.names, c.names) << c.what;
        EXPECT_EQ(window.pid, c.pid) << c.what;
        SwayFocus focus;
        focus.ReadTree(c.tree);
        EXPECT_EQ(focus.focused().names, c.names) << c.what;
    }
}

// What sway 1.10 sent while foot and xterm opened, the focus went between them, to an
// empty workspace and back, the focused xterm closed and foot moved to another workspace
// (tests/unit/linux/sway_events.txt): after each event, the window that has the focus.
TEST(SwayFocus, FollowsTheFocusThroughSwaysOwnEvents) {
    std::ifstream file(VOSTREL_SWAY_EVENTS);
    ASSERT_TRUE(file) << VOSTREL_SWAY_EVENTS;
    std::vector<std::pair<std::uint32_t, std::string>> events;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        events.emplace_back(kind == "window" ? SwayFocus::kWindowEvent : SwayFocus::kWorkspaceEvent,
                            line.substr(space + 1));
    }
    const std::vector<Text> none, foot{u"foot"}, xterm{u"xterm", u"XTerm"};
    struct Step {
        const char* event;
        std::vector<Text> names;
        long pid;
    } steps[] = {
        {"window new foot (not focused yet)", none, 0},
        {"window title foot", none, 0},
        {"window focus foot", foot, 46},
        {"window new xterm", foot, 46},
        {"window title xterm", foot, 46},
        {"window focus xterm", xterm, 58},
        {"window focus foot", foot, 46},
        {"window title foot (focused)", foot, 46},
        {"workspace init 2", foot, 46},
        {"workspace focus 2 (empty)", none, 0},
        {"workspace focus 1 (foot focused in it)", foot, 46},
        {"window focus foot", foot, 46},
        {"workspace empty 2", foot, 46},
        {"window focus xterm", xterm, 58},
        {"window close xterm", none, 0},
        {"window focus foot", foot, 46},
        {"workspace init 3", foot, 46},
        {"window move foot to 3 (keeps the focus)", foot, 46},
        {"workspace focus 3", foot, 46},
        {"window focus foot", foot, 46},
        {"workspace empty 1", foot, 46},
    };
    ASSERT_EQ(events.size(), std::size(steps));
    SwayFocus focus;
    for (std::size_t index = 0; index < events.size(); ++index) {
        focus.Handle(events[index].first, events[index].second);
        EXPECT_EQ(focus.focused().names, steps[index].names) << index << ": " << steps[index].event;
        EXPECT_EQ(focus.focused().pid, steps[index].pid) << index << ": " << steps[index].event;
    }
}

// Events that the capture does not show, in sway's form, after foot (id 5) had the focus.
TEST(SwayFocus, EventsAboutOtherWindowsLeaveTheFocusAlone) {
    const auto window = [](const char* change, int id, bool focused, const char* app) {
        return std::string(R"({"change":")") + change + R"(","container":{"id":)" + std::to_string(id) +
               R"(,"type":"con","focused":)" + (focused ? "true" : "false") + R"(,"app_id":")" + app +
               R"(","pid":)" + std::to_string(id * 10) + "}}";
    };
    const std::vector<Text> foot{u"foot"}, none;
    struct Case {
        const char* what;
        std::uint32_t type;
        std::string payload;
        std::vector<Text> names;
    } cases[] = {
        {"another window closes", SwayFocus::kWindowEvent, window("close", 6, false, "gedit"), foot},
        {"another window's title", SwayFocus::kWindowEvent, window("title", 6, false, "gedit"), foot},
        {"another window is marked urgent", SwayFocus::kWindowEvent, window("urgent", 6, false, "gedit"), foot},
        // The last window of the workspace closes: no other window's focus follows.
        {"the focused window closes", SwayFocus::kWindowEvent, window("close", 5, true, "foot"), none},
        // Moved to another workspace, which the focus does not follow.
        {"the focused window moves away", SwayFocus::kWindowEvent, window("move", 5, false, "foot"), none},
        {"a workspace's rename", SwayFocus::kWorkspaceEvent,
         R"({"change":"rename","current":{"id":3,"type":"workspace","focused":true,"nodes":[]}})", foot},
        {"a binding", 0x80000005u, R"({"change":"run","binding":{}})", foot},
        {"not JSON", SwayFocus::kWindowEvent, "i3-ipc", foot},
    };
    for (const Case& c : cases) {
        SwayFocus focus;
        focus.Handle(SwayFocus::kWindowEvent, window("focus", 5, true, "foot"));
        ASSERT_EQ(focus.focused().names, foot);
        focus.Handle(c.type, c.payload);
        EXPECT_EQ(focus.focused().names, c.names) << c.what;
    }
}

// The hotkey service reads the tree once and passes its subscription's window events on.
// A focus change that sway sent before a hotkey's binding event is known when the
// hotkey's paste asks: both come on the one connection, in their order.
TEST_F(SwayIpc, TheFocusChangeBeforeAHotkeyIsKnownAtItsPaste) {
    FakeSway sway({});
    sway.SetTree(R"({"type":"root","nodes":[{"type":"workspace","nodes":[
        {"id":5,"type":"con","focused":true,"app_id":"foot","pid":46,"nodes":[]}]}]})");
    const SwaySocket socket(sway.path());
    auto focus = std::make_shared<SwayFocus>();
    std::vector<std::vector<Text>> atPress;
    SwayHotKeys hotKeys([&](std::int32_t) { atPress.push_back(focus->focused().names); }, focus);
    ASSERT_TRUE(hotKeys.ok());
    EXPECT_NE(sway.subscription().find(R"("window")"), std::string::npos) << sway.subscription();
    EXPECT_TRUE(focus->following());
    EXPECT_EQ(focus->focused().names, std::vector<Text>{u"foot"}) << "from the tree";
    ASSERT_TRUE(hotKeys.RegisterHotKey(1, 0, 0x71));

    const std::string binding = R"({"change":"run","binding":{"command":"nop vostrel )" +
                                std::to_string(::getpid()) + R"( 1"}})";
    sway.Emit({{SwayFocus::kWindowEvent,
                R"({"change":"focus","container":{"id":6,"type":"con","focused":true,"app_id":null,"pid":58,
                    "window_properties":{"class":"XTerm","instance":"xterm"}}})"},
               {0x80000005u, binding},
               {SwayFocus::kWindowEvent,
                R"({"change":"focus","container":{"id":5,"type":"con","focused":true,"app_id":"foot","pid":46}})"}});
    for (int turn = 0; turn < 500 && (atPress.empty() || focus->focused().pid != 46); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(atPress.size(), 1u);
    EXPECT_EQ(atPress[0], (std::vector<Text>{u"xterm", u"XTerm"}));
    EXPECT_EQ(focus->focused().names, std::vector<Text>{u"foot"}) << "the event after the press";
}

}  // namespace
}  // namespace vostrel::sway
