// The clipboard of a Wayland session through a data-control protocol
// (ext-data-control-v1, or wlr-data-control-unstable-v1), which lets a program set the
// selection without having the keyboard focus. A connection and a thread of their own
// serve the text to whoever pastes, so a paste never waits for the user-interface
// thread; each reader is served beside the others, as fast as it reads, so one that does
// not read holds up no other (it is given up after two seconds).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "linux/common/owners.h"
#include "linux/common/selection_owner.h"

namespace vostrel::wayland {

class DataControlSelection : public common::SelectionOwner {
public:
    enum class Variant { Ext, Wlr };  // ext-data-control-v1, wlr-data-control-unstable-v1

    // ok() tells whether the compositor offers that variant on a connection of our own.
    explicit DataControlSelection(Variant variant);
    ~DataControlSelection() override;
    DataControlSelection(const DataControlSelection&) = delete;
    DataControlSelection& operator=(const DataControlSelection&) = delete;

    bool ok() const { return ok_; }

    // Sets the selection and returns true once the compositor has it; false after a
    // second without an answer, and the text is then withdrawn: the serving thread
    // clears the selection as soon as it can.
    bool Own(const Text* text, unsigned long time) override;

    class Protocol;

private:
    void Serve();
    void Wake();

    std::unique_ptr<Protocol> protocol_;
    bool ok_ = false;
    common::UniqueFd wakeFd_;  // an eventfd that wakes the serving thread
    std::thread thread_;

    std::mutex mutex_;  // guards what follows
    bool stopping_ = false;
    bool pending_ = false;       // a new content waits for the serving thread
    bool pendingHasText_ = false;
    std::string pendingText_;    // UTF-8
    unsigned long requested_ = 0;  // contents asked for, and set
    unsigned long set_ = 0;
    std::condition_variable setChanged_;
};

}  // namespace vostrel::wayland
