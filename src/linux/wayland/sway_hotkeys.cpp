/*
 * Registers hotkeys as run-time bindings of sway over its IPC socket and reports their presses.
 * Requests and their replies use one connection and events another, so that an event cannot land
 * between a request and its reply. Each binding runs a command that does nothing but carries a
 * tag; sway's binding event repeats the command, and the tag leads back to the hotkey's
 * identifier. A reload of sway's configuration discards such bindings, so they are then checked
 * against the new configuration and made again.
 */
#include "linux/wayland/sway_hotkeys.h"

#include <glob.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "linux/wayland/sway_keys.h"

namespace vostrel::wayland {

namespace {

// An array without a closing zero, so that sizeof gives the 6 bytes that go on the wire.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// The magic, a 4-byte payload length and a 4-byte type: 6 + 8 = 14 bytes.
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetConfig = 9;
// The top bit tells events from replies: a binding event arrives as type 0x80000005.
constexpr std::uint32_t kEventBit = 0x80000000u;
constexpr std::uint32_t kWorkspaceEvent = kEventBit | 0;
constexpr std::uint32_t kBindingEvent = kEventBit | 5;
// How long a request waits for sway's answer.
constexpr int kReplyTimeoutSeconds = 2;

// Returns a descriptor that the caller must close, or -1. The path must leave room for its closing
// zero in sun_path, which the strcpy below relies on.
int Connect(const char* path) {
    if (path == nullptr || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    // With these limits a sway that hangs makes send or recv fail instead of freezing the program.
    // The limit holds for each call, not for a whole message.
    timeval timeout{kReplyTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end
        // the program.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Fails on a timeout or when sway closes the connection early. A size of 0 succeeds without
// reading, as an empty payload needs.
bool ReceiveAll(int fd, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, into + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Length and type go out in the machine's own byte order, as the protocol has it. A payload of 3
// bytes makes a message of 14 + 3 = 17.
std::string Encode(std::uint32_t type, const std::string& payload) {
    std::string bytes(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes + payload;
}

// A complete message at the start of the bytes: its size, or 0 while it is incomplete.
std::size_t Decode(const std::string& bytes, std::uint32_t& type, std::string& payload) {
    // With a length field of 20 the message is complete at 14 + 20 = 34 bytes; at 33 the result is
    // still 0 and the caller keeps the bytes for later.
    if (bytes.size() < kHeaderSize) return 0;
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + sizeof kMagic, 4);
    std::memcpy(&type, bytes.data() + sizeof kMagic + 4, 4);
    if (bytes.size() < kHeaderSize + length) return 0;
    payload.assign(bytes, kHeaderSize, length);
    return kHeaderSize + length;
}

// Every command of a reply succeeded.
bool Succeeded(const std::string& payload) {
    // A subscription is answered by one object, a command by an array with a result for each
    // command. Broken JSON, an empty array or a missing "success" counts as failure.
    const QJsonDocument reply = QJsonDocument::fromJson(QByteArray::fromStdString(payload));
    if (reply.isObject()) return reply.object().value(QStringLiteral("success")).toBool();
    if (!reply.isArray() || reply.array().isEmpty()) return false;
    for (const QJsonValue result : reply.array())
        if (!result.toObject().value(QStringLiteral("success")).toBool()) return false;
    return true;
}

// A file that cannot be opened gives an empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The configuration's folder, for the include lines that name files relative to it.
std::string ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is passed over, as if it were not set.
    if (config != nullptr && *config == '/') return std::string(config) + "/sway";
    if (home != nullptr) return std::string(home) + "/.config/sway";
    return "/etc/sway";
}

std::vector<std::string> ReadIncluded(const std::string& pattern) {
    std::string path = pattern;
    const char* home = std::getenv("HOME");
    // Only the ~ is cut off: with the home folder /home/a, "~/x" becomes "/home/a" + "/x".
    if (path.rfind("~/", 0) == 0 && home != nullptr) path = home + path.substr(1);
    if (path.empty() || path[0] != '/') path = ConfigFolder() + "/" + path;
    std::vector<std::string> texts;
    glob_t found{};
    // A pattern that matches nothing is no error: the list stays empty.
    if (::glob(path.c_str(), 0, nullptr, &found) == 0)
        for (std::size_t index = 0; index < found.gl_pathc; ++index) texts.push_back(ReadFile(found.gl_pathv[index]));
    ::globfree(&found);
    return texts;
}

}  // namespace

// The order matters: the subscription's reply is read here, before the notifier exists, so
// ReadEvents finds only events on that connection. The bound combinations are read before the
// first RegisterHotKey needs them.
SwayHotKeys::SwayHotKeys(HotKeyPressed pressed) : pressed_(std::move(pressed)) {
    const char* path = std::getenv("SWAYSOCK");
    commands_ = Connect(path);
    events_ = Connect(path);
    if (!ok()) return;
    Message reply;
    if (!Request(kSubscribe, R"(["binding","workspace"])", reply) || !Succeeded(reply.payload)) {
        ::close(events_);
        // The destructor closes any descriptor that is not negative, so this one must not keep its
        // old value.
        events_ = -1;
        return;
    }
    ReadBoundCombos();
    notifier_ = std::make_unique<QSocketNotifier>(events_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

// The notifier goes before the descriptor it watches is closed, and the bindings are taken back
// while the command connection is still open.
SwayHotKeys::~SwayHotKeys() {
    notifier_.reset();
    for (const auto& [id, binding] : bindings_) RunCommand("unbindsym " + binding.combo);
    if (commands_ >= 0) ::close(commands_);
    if (events_ >= 0) ::close(events_);
}

// Sends one message and blocks until its whole reply is read, so replies cannot get out of step
// with requests. False means that sending or receiving failed or that the magic was wrong; whether
// sway accepted the request is for Succeeded to tell.
bool SwayHotKeys::Request(std::uint32_t type, const std::string& payload, Message& reply) {
    // The subscription goes on the event connection, everything else on the other.
    const int fd = type == kSubscribe ? events_ : commands_;
    if (fd < 0 || !SendAll(fd, Encode(type, payload))) return false;
    char header[kHeaderSize];
    if (!ReceiveAll(fd, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
    std::uint32_t length = 0;
    std::memcpy(&length, header + sizeof kMagic, 4);
    std::memcpy(&reply.type, header + sizeof kMagic + 4, 4);
    // The text gets its full size first, because ReceiveAll writes straight into it.
    reply.payload.assign(length, '\0');
    return ReceiveAll(fd, reply.payload.data(), length);
}

bool SwayHotKeys::RunCommand(const std::string& command) {
    Message reply;
    return Request(kRunCommand, command, reply) && Succeeded(reply.payload);
}

// Asks sway for the configuration it has loaded. BoundCombos follows the include lines in that
// text through ReadIncluded.
void SwayHotKeys::ReadBoundCombos() {
    Message reply;
    bound_.clear();
    if (!Request(kGetConfig, "", reply)) return;
    const QJsonDocument config = QJsonDocument::fromJson(QByteArray::fromStdString(reply.payload));
    const std::string text = config.object().value(QStringLiteral("config")).toString().toStdString();
    bound_ = BoundCombos(text, ReadIncluded);
}

// For process 4321 and identifier 3 this gives "nop vostrel 4321 3". The process number keeps the
// presses of another running instance apart. RegisterHotKey and Handle must build the same text,
// since it is compared whole.
std::string SwayHotKeys::Tag(std::int32_t id) const {
    return "nop vostrel " + std::to_string(::getpid()) + " " + std::to_string(id);
}

// Refuses a key outside 1 to 0xFF, which would not survive the cast, an identifier already in use,
// and a combination that the configuration or another hotkey holds. The check matters because sway
// would otherwise replace the user's binding.
bool SwayHotKeys::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    if (key == 0 || key > 0xFF || bindings_.count(id) != 0) return false;
    const std::string combo = SwayCombo(modifiers, static_cast<std::uint8_t>(key));
    const std::string normal = NormalCombo(combo);
    // Comparison uses the normal form, so a user's "Alt+F2" also blocks "Mod1+F2"; sway itself is
    // given the plain combination.
    if (combo.empty() || normal.empty() || bound_.count(normal) != 0) return false;
    for (const auto& [other, binding] : bindings_)
        if (binding.normal == normal) return false;
    if (!RunCommand("bindsym " + combo + " " + Tag(id))) return false;
    bindings_[id] = {combo, normal};
    return true;
}

bool SwayHotKeys::UnregisterHotKey(std::int32_t id) {
    const auto found = bindings_.find(id);
    if (found == bindings_.end()) return false;
    // The result is ignored: the hotkey is forgotten even when sway no longer answers.
    RunCommand("unbindsym " + found->second.combo);
    bindings_.erase(found);
    return true;
}

void SwayHotKeys::BindAgain() {
    // The reload read the configuration afresh: a key it binds now is the user's.
    ReadBoundCombos();
    // A hotkey that the user's configuration now claims, or that sway refuses, is dropped, and a
    // later UnregisterHotKey for it returns false. erase already yields the next entry, so only
    // the other branch steps forward.
    for (auto it = bindings_.begin(); it != bindings_.end();) {
        if (bound_.count(it->second.normal) != 0 || !RunCommand("bindsym " + it->second.combo + " " + Tag(it->first)))
            it = bindings_.erase(it);
        else
            ++it;
    }
}

// Empties the socket into received_, then handles each complete message. An incomplete one stays
// there until the next activation brings the rest.
void SwayHotKeys::ReadEvents() {
    char buffer[4096];
    for (;;) {
        // The socket is a blocking one with a timeout, so without MSG_DONTWAIT the last pass would
        // stall the thread for two seconds.
        const ssize_t n = ::recv(events_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A closed socket stays readable, so an enabled notifier would fire without end.
        if (n == 0) notifier_->setEnabled(false);  // sway has gone
        break;
    }
    // Each message leaves the buffer before it is handled: the handler may run this again.
    for (;;) {
        Message event;
        const std::size_t size = Decode(received_, event.type, event.payload);
        if (size == 0) break;
        received_.erase(0, size);
        Handle(event);
    }
}

void SwayHotKeys::Handle(const Message& event) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(event.payload)).object();
    const QString change = body.value(QStringLiteral("change")).toString();
    // sway reports a reload of its configuration as a workspace event with the change "reload".
    if (event.type == kWorkspaceEvent && change == QStringLiteral("reload")) {
        BindAgain();
        return;
    }
    if (event.type != kBindingEvent || change != QStringLiteral("run")) return;
    const std::string command =
        body.value(QStringLiteral("binding")).toObject().value(QStringLiteral("command")).toString().toStdString();
    for (const auto& [id, binding] : bindings_) {
        if (command == Tag(id)) {
            // The callback may register or unregister hotkeys, which can invalidate the loop's
            // references. The identifier is therefore copied first, and the loop is left right
            // after the call.
            const std::int32_t pressed = id;
            pressed_(pressed);
            return;
        }
    }
}

}  // namespace vostrel::wayland
