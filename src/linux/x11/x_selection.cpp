#include "linux/x11/x_selection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "core/text.h"
#include "linux/x11/x_connection.h"

// Xlib after the headers that share names with its macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vostrel::x11 {

struct ClipboardSelection::Atoms {
    Atom selection, targets, timestamp, utf8, textPlainUtf8, text, multiple, manager, saveTargets;
};

ClipboardSelection::ClipboardSelection(const char* selection) : clipboard_(std::string(selection) == "CLIPBOARD") {
    if (display_ == nullptr) return;
    // An input-only window that is never mapped: the selection's owner.
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly,
                            CopyFromParent, 0, nullptr);
    XStoreName(display_, window_, clipboard_ ? "Vostrel clipboard" : "Vostrel selection");
    const auto intern = [this](const char* name) { return XInternAtom(display_, name, False); };
    atoms_ = std::make_unique<Atoms>(Atoms{intern(selection), intern("TARGETS"), intern("TIMESTAMP"),
                                           intern("UTF8_STRING"), intern("text/plain;charset=utf-8"),
                                           intern("TEXT"), intern("MULTIPLE"), intern("CLIPBOARD_MANAGER"),
                                           intern("SAVE_TARGETS")});
    XSync(display_, False);
    wakeFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    thread_ = std::thread([this] { Serve(); });
}

ClipboardSelection::~ClipboardSelection() {
    if (display_ == nullptr) return;
    bool handOver = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handOver = owned_ && hasText_ && clipboard_;
    }
    if (handOver && XGetSelectionOwner(display_, atoms_->manager) != None) {
        // The manager asks us for the text (the thread answers) and then reports back.
        XConvertSelection(display_, atoms_->manager, atoms_->saveTargets, None, window_, CurrentTime);
        XFlush(display_);
        Wake();
        std::unique_lock<std::mutex> lock(mutex_);
        savedChanged_.wait_for(lock, std::chrono::seconds(2), [this] { return saved_; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    XDestroyWindow(display_, window_);
    XSync(display_, False);  // its errors, if any, still dropped
    wakeFd_.reset();
}

void ClipboardSelection::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_.get(), &one, sizeof one);
}

bool ClipboardSelection::Own(const Text* text, unsigned long time) {
    if (display_ == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hasText_ = text != nullptr;
        utf8_ = text != nullptr ? ToUtf8(*text) : std::string();
        latin1_.clear();
        if (text != nullptr) {
            for (const char16_t unit : *text) latin1_ += unit <= 0xFF ? static_cast<char>(unit) : '?';
        }
        ownedSince_ = time;
        requestors_.clear();
        owned_ = true;
        verify_ = true;
    }
    // One round trip: the server has made us the owner before the paste keystroke, which
    // goes on another connection, reaches anyone. Without it the server may take the
    // keystroke first, and where the selection had no owner yet (the session's first
    // paste) the application's request was refused before our claim came. The thread
    // checks again that the claim held.
    XSetSelectionOwner(display_, atoms_->selection, window_, time);
    XGetSelectionOwner(display_, atoms_->selection);
    Wake();
    return true;
}

bool ClipboardSelection::Owned() {
    return display_ != nullptr && XGetSelectionOwner(display_, atoms_->selection) == window_;
}

bool ClipboardSelection::AwaitRequestFrom(unsigned long window, std::chrono::milliseconds limit) {
    if (display_ == nullptr || window == None) return false;
    // Every resource of a client shares the bits above the server's resource mask, which
    // the connection keeps in the display's fourth private field (Xlibint.h names it).
    const unsigned long mask = reinterpret_cast<_XPrivDisplay>(display_)->private4;
    const auto sameClient = [window, mask](unsigned long other) { return (other & ~mask) == (window & ~mask); };
    std::unique_lock<std::mutex> lock(mutex_);
    return requested_.wait_for(lock, limit, [&] {
        for (const unsigned long requestor : requestors_)
            if (sameClient(requestor)) return true;
        return false;
    });
}

void ClipboardSelection::Verify() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!verify_) return;
        verify_ = false;
    }
    if (XGetSelectionOwner(display_, atoms_->selection) == window_) return;
    // Another client took the selection later than our event: take it as of now.
    XSetSelectionOwner(display_, atoms_->selection, window_, CurrentTime);
    const bool owned = XGetSelectionOwner(display_, atoms_->selection) == window_;
    std::lock_guard<std::mutex> lock(mutex_);
    owned_ = owned;
}

void ClipboardSelection::Serve() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
    for (;;) {
        Verify();
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        poll(fds, 2, -1);
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wakeFd_.get(), &count, sizeof count);
        }
    }
}

void ClipboardSelection::Handle(XEvent& event) {
    switch (event.type) {
    case SelectionRequest: Answer(event); break;
    case SelectionClear:
        if (event.xselectionclear.selection == atoms_->selection) {
            std::lock_guard<std::mutex> lock(mutex_);
            owned_ = false;
            hasText_ = false;
            utf8_.clear();
            latin1_.clear();
        }
        break;
    case SelectionNotify:
        if (event.xselection.selection == atoms_->manager) {
            std::lock_guard<std::mutex> lock(mutex_);
            saved_ = true;
            savedChanged_.notify_all();
        }
        break;
    default: break;
    }
}

void ClipboardSelection::Answer(XEvent& event) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // An obsolete client names no property: the target's name stands for it.
    const Atom property = request.property != None ? request.property : request.target;
    // What one request can carry, less the request's own header.
    const long limit = (XExtendedMaxRequestSize(display_) > 0 ? XExtendedMaxRequestSize(display_)
                                                               : XMaxRequestSize(display_)) * 4 - 64;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Atom target = request.target;
        if (request.selection == atoms_->selection && owned_) {
            if (target == atoms_->targets) {
                std::vector<Atom> offered{atoms_->targets, atoms_->timestamp};
                if (hasText_) offered.insert(offered.end(), {atoms_->utf8, atoms_->textPlainUtf8, atoms_->text, XA_STRING});
                XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
                reply.xselection.property = property;
            } else if (target == atoms_->timestamp) {
                const long time = static_cast<long>(ownedSince_);
                XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&time), 1);
                reply.xselection.property = property;
            } else if (hasText_ && (target == atoms_->utf8 || target == atoms_->textPlainUtf8 ||
                                    target == atoms_->text || target == XA_STRING)) {
                const std::string& data = target == XA_STRING ? latin1_ : utf8_;
                // Larger than one request: refused (no INCR transfer). With BIG-REQUESTS,
                // which Xorg and Xvfb offer, one request carries up to 16 MB: a text of
                // over five million characters (a 100,000-character text was tried).
                if (static_cast<long>(data.size()) <= limit) {
                    const Atom type = target == atoms_->text ? atoms_->utf8 : target;
                    XChangeProperty(display_, request.requestor, property, type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                    reply.xselection.property = property;
                }
            }
        }
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    // Once the server has the answer, whatever another connection of ours sends next (the
    // paste keystroke) reaches the requestor after it.
    XSync(display_, False);
    std::lock_guard<std::mutex> lock(mutex_);
    requestors_.push_back(request.requestor);
    requested_.notify_all();
}

}  // namespace vostrel::x11
