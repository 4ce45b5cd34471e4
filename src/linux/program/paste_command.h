// `vostrel --paste N`: the command asks the copy of the program that runs on the same
// display, over the session bus, to paste slot N as the slot's hotkey would; the running
// copy answers at once and pastes afterwards.
#pragma once

#include <QDBusVirtualObject>
#include <functional>
#include <string>

namespace vostrel::program {

// The command's side: asks the running copy and returns the process's exit code (0 once
// the copy has taken the request; 1, with one line on stderr, when no copy runs on this
// display or the bus cannot be reached). Makes its own Qt core application: call it
// before any other.
int RunPasteCommand(int slot, const std::string& display);

// The running copy's side: owns the display's bus name while it lives. A request for a
// slot is answered first; paste(slot) runs afterwards from the event loop.
class PasteService : public QDBusVirtualObject {
public:
    PasteService(const std::string& display, std::function<void(int slot)> paste);
    ~PasteService() override;
    PasteService(const PasteService&) = delete;
    PasteService& operator=(const PasteService&) = delete;

    // Whether the name is ours (false without a session bus, or when another process of
    // this user holds it).
    bool registered() const { return registered_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString name_;
    std::function<void(int)> paste_;
    bool registered_ = false;
};

}  // namespace vostrel::program
