#include "linux/wayland/data_control.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text.h"
#include "linux/wayland/ext-data-control-v1-client-protocol.h"
#include "linux/wayland/wayland_display.h"
#include "linux/wayland/wlr-data-control-unstable-v1-client-protocol.h"

namespace vostrel::wayland {

namespace {

// How long a paste's reader may take to read the text, and how long Own() waits for the
// compositor.
constexpr auto kReadTimeout = std::chrono::seconds(2);
constexpr auto kOwnTimeout = std::chrono::seconds(1);

// The types the text is offered as: the MIME names that Wayland programs ask for and
// the X names that the compositor's X bridge passes on.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

// The two protocols have the same messages under different names.
#define VOSTREL_DATA_CONTROL(Traits, p)                                                                        \
    struct Traits {                                                                                            \
        using Manager = p##_manager_v1;                                                                        \
        using Device = p##_device_v1;                                                                          \
        using Source = p##_source_v1;                                                                          \
        using Offer = p##_offer_v1;                                                                            \
        using DeviceListener = p##_device_v1_listener;                                                         \
        using SourceListener = p##_source_v1_listener;                                                         \
        static const wl_interface* ManagerInterface() { return &p##_manager_v1_interface; }                    \
        static Source* CreateSource(Manager* m) { return p##_manager_v1_create_data_source(m); }                \
        static Device* GetDevice(Manager* m, wl_seat* seat) { return p##_manager_v1_get_data_device(m, seat); } \
        static void Destroy(Manager* m) { p##_manager_v1_destroy(m); }                                        \
        static void Destroy(Device* d) { p##_device_v1_destroy(d); }                                          \
        static void Destroy(Source* s) { p##_source_v1_destroy(s); }                                          \
        static void Destroy(Offer* o) { p##_offer_v1_destroy(o); }                                            \
        static void SetSelection(Device* d, Source* s) { p##_device_v1_set_selection(d, s); }                  \
        static void OfferType(Source* s, const char* type) { p##_source_v1_offer(s, type); }                     \
        static void Listen(Device* d, const DeviceListener* l, void* data) { p##_device_v1_add_listener(d, l, data); } \
        static void Listen(Source* s, const SourceListener* l, void* data) { p##_source_v1_add_listener(s, l, data); } \
    }

VOSTREL_DATA_CONTROL(ExtTraits, ext_data_control);
VOSTREL_DATA_CONTROL(WlrTraits, zwlr_data_control);
#undef VOSTREL_DATA_CONTROL

// Text for an X program asking for STRING: Latin-1, '?' for what it cannot hold.
std::string Latin1(const std::string& utf8) {
    const Text text = FromUtf8(utf8);
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// A paste's reader, given the text through its pipe as fast as it reads, beside the
// others: none waits for another.
struct Reader {
    common::UniqueFd fd;
    std::shared_ptr<const std::string> bytes;
    std::size_t done = 0;
    std::chrono::steady_clock::time_point deadline;

    // Writes what the pipe takes now; false once the reader is done with: all written, or
    // the pipe broken.
    bool Write() {
        while (done < bytes->size()) {
            const ssize_t n = ::write(fd.get(), bytes->data() + done, bytes->size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return false;
    }
};

}  // namespace

// The protocol objects, used on the serving thread only (once made).
class DataControlSelection::Protocol {
public:
    virtual ~Protocol() = default;
    virtual wl_display* display() const = 0;
    virtual bool ok() const = 0;
    // The selection becomes the text (nullptr: no selection).
    virtual void Set(const std::string* utf8) = 0;

    // The readers whose text is not yet written.
    std::vector<Reader> readers;

    // A reader's pipe (taken) and what it asked for; served as far as its pipe takes it
    // now, the rest by the serving thread's loop.
    void AddReader(int fd, std::shared_ptr<const std::string> bytes) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        Reader reader{common::UniqueFd(fd), std::move(bytes), 0, std::chrono::steady_clock::now() + kReadTimeout};
        if (reader.Write()) readers.push_back(std::move(reader));
    }
};

namespace {

template <class T>
class ProtocolOf final : public DataControlSelection::Protocol {
public:
    ProtocolOf() {
        if (!display_.ok()) return;
        manager_ = static_cast<typename T::Manager*>(display_.Bind(T::ManagerInterface(), 1));
        wl_seat* seat = display_.Seat();
        if (manager_ == nullptr || seat == nullptr) return;
        device_ = T::GetDevice(manager_, seat);
        T::Listen(device_, &kDeviceListener, this);
        if (!display_.Roundtrip()) return;
        ok_ = true;
    }

    ~ProtocolOf() override {
        if (source_ != nullptr) T::Destroy(source_);
        if (device_ != nullptr) T::Destroy(device_);
        if (manager_ != nullptr) T::Destroy(manager_);
        if (display_.ok()) wl_display_flush(display_.display());
    }

    wl_display* display() const override { return display_.display(); }
    bool ok() const override { return ok_; }

    void Set(const std::string* utf8) override {
        if (device_ == nullptr) return;
        typename T::Source* source = nullptr;
        if (utf8 != nullptr) {
            source = T::CreateSource(manager_);
            T::Listen(source, &kSourceListener, this);
            for (const char* type : kTextTypes) T::OfferType(source, type);
        }
        T::SetSelection(device_, source);
        // The previous source is ours no more: the compositor cancels it, or already did.
        if (source_ != nullptr) T::Destroy(source_);
        source_ = source;
        text_ = std::make_shared<const std::string>(utf8 != nullptr ? *utf8 : std::string());
        latin1_.reset();
    }

private:
    static void OnDataOffer(void*, typename T::Device*, typename T::Offer*) {}
    // The offers of other programs' selections are never read.
    static void OnSelection(void*, typename T::Device*, typename T::Offer* offer) {
        if (offer != nullptr) T::Destroy(offer);
    }
    static void OnFinished(void* data, typename T::Device* device) {
        auto* self = static_cast<ProtocolOf*>(data);
        T::Destroy(device);
        self->device_ = nullptr;
    }
    static void OnSend(void* data, typename T::Source* source, const char* type, int32_t fd) {
        auto* self = static_cast<ProtocolOf*>(data);
        if (source != self->source_) {
            ::close(fd);
            return;
        }
        if (std::strcmp(type, "STRING") != 0) {
            self->AddReader(fd, self->text_);
            return;
        }
        if (self->latin1_ == nullptr) self->latin1_ = std::make_shared<const std::string>(Latin1(*self->text_));
        self->AddReader(fd, self->latin1_);
    }
    static void OnCancelled(void* data, typename T::Source* source) {
        auto* self = static_cast<ProtocolOf*>(data);
        if (source == self->source_) self->source_ = nullptr;
        T::Destroy(source);
    }

    static constexpr typename T::DeviceListener kDeviceListener{&OnDataOffer, &OnSelection, &OnFinished, &OnSelection};
    static constexpr typename T::SourceListener kSourceListener{&OnSend, &OnCancelled};

    WaylandDisplay display_;
    typename T::Manager* manager_ = nullptr;
    typename T::Device* device_ = nullptr;
    typename T::Source* source_ = nullptr;
    std::shared_ptr<const std::string> text_ = std::make_shared<const std::string>();
    std::shared_ptr<const std::string> latin1_;  // made at the first request for STRING
    bool ok_ = false;
};

}  // namespace

DataControlSelection::DataControlSelection(Variant variant) {
    if (variant == Variant::Ext)
        protocol_ = std::make_unique<ProtocolOf<ExtTraits>>();
    else
        protocol_ = std::make_unique<ProtocolOf<WlrTraits>>();
    if (protocol_ == nullptr || !protocol_->ok()) return;
    wakeFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_.valid()) return;
    ok_ = true;
    thread_ = std::thread([this] {
        Serve();
        // A connection that broke serves no more: Own() stops waiting for it.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        setChanged_.notify_all();
    });
}

DataControlSelection::~DataControlSelection() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        Wake();
        thread_.join();
    }
    protocol_.reset();
}

void DataControlSelection::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_.get(), &one, sizeof one);
}

bool DataControlSelection::Own(const Text* text, unsigned long) {
    if (!ok_) return false;
    unsigned long wanted = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        pending_ = true;
        pendingHasText_ = text != nullptr;
        pendingText_ = text != nullptr ? ToUtf8(*text) : std::string();
        wanted = ++requested_;
    }
    Wake();
    std::unique_lock<std::mutex> lock(mutex_);
    if (setChanged_.wait_for(lock, kOwnTimeout, [&] { return set_ >= wanted || stopping_; }) && set_ >= wanted)
        return true;
    // Not taken in time (the serving thread is held up, or the compositor does not
    // answer): the caller gives the text up, so it must not arrive later either. Once the
    // thread is back, the selection is cleared instead.
    if (!stopping_ && text != nullptr) {
        pending_ = true;
        pendingHasText_ = false;
        pendingText_.clear();
        ++requested_;
        lock.unlock();
        Wake();
    }
    return false;
}

void DataControlSelection::Serve() {
    // A reader that goes away before it has read the text is no reason to end.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    wl_display* display = protocol_->display();
    for (;;) {
        bool take = false;
        bool hasText = false;
        std::string text;
        unsigned long taken = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            if (pending_) {
                take = true;
                pending_ = false;
                hasText = pendingHasText_;
                text.swap(pendingText_);
                taken = requested_;
            }
        }
        if (take) {
            protocol_->Set(hasText ? &text : nullptr);
            // Once the compositor has answered, it has the new selection.
            if (wl_display_roundtrip(display) < 0) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                set_ = taken;
            }
            setChanged_.notify_all();
            continue;
        }

        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        wl_display_flush(display);
        // The compositor, the wake-up, and every reader still to be served; until the
        // first reader's time is out.
        std::vector<Reader>& readers = protocol_->readers;
        std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        int timeout = -1;
        const auto now = std::chrono::steady_clock::now();
        for (const Reader& reader : readers) {
            fds.push_back({reader.fd.get(), POLLOUT, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  std::max(reader.deadline - now, std::chrono::steady_clock::duration::zero()))
                                  .count();
            if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            wl_display_cancel_read(display);
            return;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) return;
        } else {
            wl_display_cancel_read(display);
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_.get(), &count, sizeof count);
        }
        // Each reader that can take more gets it; one that is done, gone, or out of time
        // is closed. The readers that the events below add are served as they come.
        const auto served = std::chrono::steady_clock::now();
        std::size_t kept = 0;
        for (std::size_t index = 0; index < readers.size(); ++index) {
            Reader& reader = readers[index];
            const bool ready = fds[2 + index].revents != 0;
            if (!(ready ? reader.Write() : true) || reader.deadline <= served) continue;
            if (kept != index) readers[kept] = std::move(reader);
            ++kept;
        }
        readers.resize(kept);
        if (wl_display_dispatch_pending(display) < 0) return;
    }
}

}  // namespace vostrel::wayland
