#include "linux/sway/sway_hotkeys.h"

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

#include "linux/common/atom_table.h"
#include "linux/common/file_system.h"
#include "linux/common/log.h"
#include "linux/sway/names.h"
#include "linux/sway/sway_focus.h"
#include "linux/sway/sway_ipc.h"
#include "linux/sway/sway_keys.h"

namespace vostrel::sway {

namespace {

using namespace ipc;

constexpr std::uint32_t kWorkspaceEvent = kEventBit | 0;
constexpr std::uint32_t kBindingEvent = kEventBit | 5;

// Every command of a reply succeeded; else the error that sway gave, if any, in error.
bool Succeeded(const std::string& payload, std::string* error = nullptr) {
    const QJsonDocument reply = QJsonDocument::fromJson(QByteArray::fromStdString(payload));
    QJsonArray results;
    if (reply.isObject()) results.append(reply.object());
    if (reply.isArray()) results = reply.array();
    if (results.isEmpty()) {
        if (error != nullptr) *error = "sway's answer was not understood";
        return false;
    }
    for (const QJsonValue result : results) {
        if (result.toObject().value(QStringLiteral("success")).toBool()) continue;
        if (error != nullptr)
            *error = "sway answered: " + result.toObject().value(QStringLiteral("error")).toString().toStdString();
        return false;
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The configuration file that sway read, as sway names it: the one its command line gives
// (-c FILE, -dc FILE, --config FILE...; sway is the peer of the socket), or else the first
// that exists of the places sway looks in. Empty when there is none.
std::string MainConfigPath(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0) {
        const std::string process = "/proc/" + std::to_string(peer.pid);
        std::vector<std::string> arguments;
        std::istringstream line(ReadFile(process + "/cmdline"));
        for (std::string argument; std::getline(line, argument, '\0');) arguments.push_back(argument);
        std::string given = SwayConfigArgument(arguments);
        if (!given.empty() && given[0] != '/') {
            char folder[4096];
            const ssize_t length = ::readlink((process + "/cwd").c_str(), folder, sizeof folder - 1);
            given = length > 0 ? std::string(folder, static_cast<std::size_t>(length)) + "/" + given : std::string();
        }
        if (!given.empty()) return given;
    }
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home != nullptr ? home : "";
    const std::string configFolder = common::XdgUserFolder(std::getenv("XDG_CONFIG_HOME"), home, ".config");
    for (const std::string& path :
         {homeFolder + "/.sway/config", configFolder + "/sway/config", homeFolder + "/.i3/config",
          configFolder + "/i3/config", std::string("/etc/sway/config"), std::string("/etc/i3/config")})
        if (::access(path.c_str(), F_OK) == 0) return path;
    return {};
}

}  // namespace

SwayHotKeys::SwayHotKeys(common::HotKeyPressed pressed, std::shared_ptr<SwayFocus> focus)
    : pressed_(std::move(pressed)), focus_(std::move(focus)) {
    const char* path = std::getenv("SWAYSOCK");
    if (path != nullptr) socketPath_ = path;
    commands_ = common::UniqueFd(Connect(path));
    events_ = common::UniqueFd(Connect(path));
    if (!ok()) {
        const int error = errno;
        error_ = path == nullptr ? std::string("$SWAYSOCK is not set")
                                 : "cannot connect to sway's IPC socket $SWAYSOCK (" + socketPath_ + "): " +
                                       std::strerror(error);
        return;
    }
    Message reply;
    std::string refusal;
    const std::string kinds = focus_ ? R"(["binding","workspace","window"])" : R"(["binding","workspace"])";
    if (!Request(kSubscribe, kinds, reply) || !Succeeded(reply.payload, &refusal)) {
        error_ = "sway's IPC (" + socketPath_ + ") did not take the subscription to binding events" +
                 (refusal.empty() ? std::string(": no answer") : ": " + refusal);
        events_.reset();
        return;
    }
    ReadBoundCombos();
    if (focus_) {
        // After the subscription: a change after the tree's answer comes as an event, one
        // before it may come too, and the events put it right in their order.
        if (Message tree; Request(kGetTree, "", tree)) focus_->ReadTree(tree.payload);
        focus_->SetFollowing(true);
    }
    notifier_ = std::make_unique<QSocketNotifier>(events_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

SwayHotKeys::~SwayHotKeys() {
    notifier_.reset();
    if (focus_) focus_->SetFollowing(false);
    for (const auto& [id, binding] : bindings_) unowned_.insert(binding.combo);
    UnbindUnowned();
}

bool SwayHotKeys::Request(std::uint32_t type, const std::string& payload, Message& reply) {
    // The subscription goes on the event connection, everything else on the other.
    const bool commands = type != kSubscribe;
    if (commands && !commands_.valid()) commands_ = common::UniqueFd(Connect(socketPath_.c_str()));
    const int fd = commands ? commands_.get() : events_.get();
    if (fd < 0) return false;
    reply.type = type;
    const bool ok = Exchange(fd, type, payload, reply.payload);
    if (!ok && commands) {
        // A reply that comes late, or half of one, would be taken for the answer to the
        // next request: the next one goes on a new connection.
        commands_.reset();
    }
    return ok;
}

bool SwayHotKeys::RunCommand(const std::string& command, std::string* error, bool* answered) {
    Message reply;
    const bool ok = Request(kRunCommand, command, reply);
    if (answered != nullptr) *answered = ok;
    if (!ok) {
        if (error != nullptr) *error = "no answer from sway's IPC (" + socketPath_ + ")";
        return false;
    }
    return Succeeded(reply.payload, error);
}

bool SwayHotKeys::Bind(std::int32_t id, const std::string& combo, std::string& error) {
    bool answered = false;
    if (RunCommand("bindsym " + combo + " " + Tag(id), &error, &answered)) {
        unowned_.erase(combo);  // replaced by the slot's
        return true;
    }
    // sway may have run it and answered too late: a binding no slot keeps would take the
    // key from everyone until sway reloads.
    if (!answered) Unbind(combo);
    return false;
}

void SwayHotKeys::Unbind(const std::string& combo) {
    bool answered = false;
    RunCommand("unbindsym " + combo, nullptr, &answered);
    // An answer, a failure included (no such binding), settles it.
    if (answered)
        unowned_.erase(combo);
    else
        unowned_.insert(combo);
}

void SwayHotKeys::UnbindUnowned() {
    const std::set<std::string> unowned = unowned_;
    for (const std::string& combo : unowned) Unbind(combo);
}

void SwayHotKeys::ReadBoundCombos() {
    Message reply;
    bound_.clear();
    if (!Request(kGetConfig, "", reply)) return;
    const QJsonDocument config = QJsonDocument::fromJson(QByteArray::fromStdString(reply.payload));
    SwayConfigFile main{{}, {}, config.object().value(QStringLiteral("config")).toString().toStdString()};
    // Its relative include lines start from its folder as named; the file itself counts
    // as read under its real path.
    const std::string path = MainConfigPath(commands_.get());
    main.folder = path.empty() ? std::string("/etc/sway") : path.substr(0, path.rfind('/'));
    if (char* real = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr); real != nullptr) {
        main.path = real;
        std::free(real);
    }
    bound_ = BoundCombos(main, ReadIncludedFiles);
}

std::string SwayHotKeys::Tag(std::int32_t id) const {
    return "nop vostrel " + std::to_string(::getpid()) + " " + std::to_string(id);
}

bool SwayHotKeys::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    const auto refused = [&](const std::string& reason) {
        common::LogRefusedHotKey(kHotKeysName, id, modifiers, key, QString::fromStdString(reason));
        return false;
    };
    if (key == 0 || key > 0xFF) return refused("no key");
    if (bindings_.count(id) != 0) return refused("its identifier holds a binding already");
    const std::string combo = SwayCombo(modifiers, static_cast<std::uint8_t>(key));
    const std::string normal = NormalCombo(combo);
    if (combo.empty() || normal.empty()) return refused("the key has no name in sway's bindings");
    if (bound_.count(normal) != 0) return refused("the user's sway configuration binds " + combo);
    for (const auto& [other, binding] : bindings_)
        if (binding.normal == normal) return refused("another slot of this program holds " + combo);
    UnbindUnowned();
    std::string error;
    if (!Bind(id, combo, error)) return refused("sway did not add the binding " + combo + ": " + error);
    bindings_[id] = {combo, normal};
    common::LogRegisteredHotKey(kHotKeysName, id, modifiers, key, QString::fromStdString("bindsym " + combo));
    return true;
}

bool SwayHotKeys::UnregisterHotKey(std::int32_t id) {
    const auto found = bindings_.find(id);
    if (found == bindings_.end()) return false;
    UnbindUnowned();
    Unbind(found->second.combo);
    bindings_.erase(found);
    return true;
}

void SwayHotKeys::BindAgain() {
    // The reload read the configuration afresh: a key it binds now is the user's. It
    // dropped every binding made at run time, those that no slot kept included.
    unowned_.clear();
    ReadBoundCombos();
    for (auto it = bindings_.begin(); it != bindings_.end();) {
        std::string reason;
        if (bound_.count(it->second.normal) != 0)
            reason = "lost at sway's reload: the user's sway configuration binds " + it->second.combo + " now";
        else if (std::string error; !Bind(it->first, it->second.combo, error))
            reason = "lost at sway's reload: sway did not add the binding " + it->second.combo + " again: " + error;
        if (reason.empty()) {
            ++it;
            continue;
        }
        qCWarning(common::lcHotKeys).noquote() << QStringLiteral("slot %1's hotkey (sway-ipc) %2")
                                              .arg(common::SlotOfAtom(it->first))
                                              .arg(QString::fromStdString(reason));
        it = bindings_.erase(it);
    }
}

void SwayHotKeys::ReadEvents() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(events_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            notifier_->setEnabled(false);  // sway has gone
            if (focus_) focus_->SetFollowing(false);
        }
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
    if (focus_ && event.type != kBindingEvent) focus_->Handle(event.type, event.payload);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(event.payload)).object();
    const QString change = body.value(QStringLiteral("change")).toString();
    if (event.type == kWorkspaceEvent && change == QStringLiteral("reload")) {
        BindAgain();
        return;
    }
    if (event.type != kBindingEvent || change != QStringLiteral("run")) return;
    const std::string command =
        body.value(QStringLiteral("binding")).toObject().value(QStringLiteral("command")).toString().toStdString();
    for (const auto& [id, binding] : bindings_) {
        if (command == Tag(id)) {
            const std::int32_t pressed = id;
            common::LogPressed(kHotKeysName, pressed);
            pressed_(pressed);
            return;
        }
    }
}

}  // namespace vostrel::sway
