// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in a terminal, the end of the session) end the
// program the way 退出 does, so that every hotkey is given back. The handlers only write
// the signal's number to a pipe of the program's own; the event loop reads it and calls the
// quit action there. A signal that the process inherited as ignored (nohup, a background
// job of a script) stays ignored. The handlers that were there before come back with the
// destructor.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vostrel::program {

class QuitSignals {
public:
    // Handles the signals from now on; one object at a time per process.
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // What a signal does, called from the event loop (a message box's loop included).
    // Without one, a signal only sets received().
    void SetQuit(std::function<void()> quit) { quit_ = std::move(quit); }

    // Whether a signal came, from the construction on: one before the event loop starts
    // means the loop is not to be entered.
    bool received() const { return received_; }

    bool ok() const { return notifier_ != nullptr; }

private:
    void Drain();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> quit_;
    bool received_ = false;
};

}  // namespace vostrel::program
