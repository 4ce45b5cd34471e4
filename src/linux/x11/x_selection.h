// The CLIPBOARD selection (or PRIMARY) served by this program: a connection and a thread of its own
// answer other clients' requests for the text, so that a paste never waits for the
// user-interface thread, and the program's own Qt fields (which wait on that thread for
// the answer) can paste from it too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/system.h"
#include "linux/common/owners.h"
#include "linux/common/selection_owner.h"
#include "linux/x11/x_connection.h"

struct _XDisplay;
union _XEvent;

namespace vostrel::x11 {

class ClipboardSelection : public common::SelectionOwner {
public:
    // Opens its own connection to the display that $DISPLAY names; ok() tells whether
    // that worked. Call XInitThreads() before any other Xlib call of the process.
    // selection: the name of the selection served.
    explicit ClipboardSelection(const char* selection = "CLIPBOARD");
    // Hands CLIPBOARD's text to a clipboard manager, when one runs, so that it outlives us.
    ~ClipboardSelection() override;
    ClipboardSelection(const ClipboardSelection&) = delete;
    ClipboardSelection& operator=(const ClipboardSelection&) = delete;

    bool ok() const { return display_ != nullptr; }

    // Takes the selection, as of the server time given (the event that caused
    // it; 0 for the current time), holding the text; no text: an empty clipboard
    // (only TARGETS and TIMESTAMP are offered). Returns once the server has taken the
    // claim (one round trip); when it refused that time (another client took the
    // selection later), the serving thread takes it again as of the current time.
    bool Own(const Text* text, unsigned long time) override;

    // Whether the server has made the selection ours, asked on this connection: once it
    // answers, the server has taken the claim, and what another connection of the program
    // sends next (a paste keystroke) comes after it.
    bool Owned();

    // Waits until the X client that owns the window has asked for the selection since
    // the last Own(), for at most the limit; true when it has.
    bool AwaitRequestFrom(unsigned long window, std::chrono::milliseconds limit);

private:
    struct Atoms;

    void Serve();
    void Handle(_XEvent& event);
    void Answer(_XEvent& event);
    void Wake();
    void Verify();

    const bool clipboard_;  // CLIPBOARD, which a clipboard manager keeps
    QuietDisplay connection_ = OpenQuietDisplay();  // closed after the serving thread has ended
    _XDisplay* const display_ = connection_.get();
    unsigned long window_ = 0;
    std::unique_ptr<Atoms> atoms_;
    common::UniqueFd wakeFd_;
    std::thread thread_;

    std::mutex mutex_;  // guards what follows
    bool owned_ = false;
    bool verify_ = false;  // Own() has not been checked yet
    bool hasText_ = false;
    std::string utf8_;
    std::string latin1_;  // for STRING: characters above U+00FF become '?'
    unsigned long ownedSince_ = 0;
    bool stopping_ = false;
    std::vector<unsigned long> requestors_;  // the windows that asked since Own()
    std::condition_variable requested_;
    bool saved_ = false;  // the clipboard manager has taken the text
    std::condition_variable savedChanged_;
};

}  // namespace vostrel::x11
