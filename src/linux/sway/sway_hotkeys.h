// System-wide hotkeys in a sway session (or any compositor that speaks the i3 IPC): a
// binding added at run time for each hotkey, whose command does nothing but name it
// ("nop vostrel <process> <identifier>"), and a subscription to binding events, which
// report the identifier. A key that the user's configuration binds, or that another of
// ours holds, is refused; a configuration reload drops run-time bindings, so they are
// added again after it. The same subscription may carry window and workspace events
// for the focus that it follows (sway_focus.h): on one connection, sway's events come in
// their order, so a focus change made before a hotkey's press is known at its paste.
#pragma once

#include <QSocketNotifier>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/system.h"
#include "linux/common/hotkey_callbacks.h"
#include "linux/common/owners.h"

namespace vostrel::sway {

class SwayFocus;

class SwayHotKeys : public IHotKeyService {
public:
    // Connects to the socket that $SWAYSOCK names; ok() tells whether that worked. With a
    // focus, it reads sway's tree for it once and then passes it the window and workspace
    // events, marking it as followed while the service runs.
    explicit SwayHotKeys(common::HotKeyPressed pressed, std::shared_ptr<SwayFocus> focus = nullptr);
    ~SwayHotKeys() override;
    SwayHotKeys(const SwayHotKeys&) = delete;
    SwayHotKeys& operator=(const SwayHotKeys&) = delete;

    bool ok() const { return commands_.valid() && events_.valid(); }
    // Why it did not start, when it did not.
    const std::string& error() const { return error_; }

    bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    bool UnregisterHotKey(std::int32_t id) override;

private:
    struct Message {
        std::uint32_t type = 0;
        std::string payload;
    };

    // error: what went wrong, when it did; answered: whether sway answered at all (without
    // an answer, sway may have run the command or not).
    bool RunCommand(const std::string& command, std::string* error = nullptr, bool* answered = nullptr);
    // Binds the combination for the identifier; a binding that sway may have added without
    // saying so is taken back.
    bool Bind(std::int32_t id, const std::string& combo, std::string& error);
    // Takes the combination's binding back; kept as unowned while sway does not answer.
    void Unbind(const std::string& combo);
    void UnbindUnowned();
    bool Request(std::uint32_t type, const std::string& payload, Message& reply);
    void ReadBoundCombos();
    void ReadEvents();
    void Handle(const Message& event);
    void BindAgain();
    std::string Tag(std::int32_t id) const;

    common::HotKeyPressed pressed_;
    std::shared_ptr<SwayFocus> focus_;  // may be null
    std::string socketPath_;
    std::string error_;
    common::UniqueFd commands_;  // requests and their replies
    common::UniqueFd events_;    // the subscription
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string received_;  // event bytes not yet handled
    std::set<std::string> bound_;  // the configuration's combinations (normal form)
    struct Binding {
        std::string combo;   // as sway is given it
        std::string normal;  // as compared
    };
    std::map<std::int32_t, Binding> bindings_;
    // Combinations that sway may bind to a command of this program though no slot keeps
    // them (a bindsym or unbindsym without an answer): unbound at the next chance.
    std::set<std::string> unowned_;
};

}  // namespace vostrel::sway
