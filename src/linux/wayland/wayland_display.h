// One connection to the Wayland compositor: the globals it advertises, and the seat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_interface;

namespace vostrel::wayland {

class WaylandDisplay {
public:
    // Connects to the compositor that $WAYLAND_DISPLAY names and reads its globals;
    // ok() tells whether that worked.
    WaylandDisplay();
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    bool ok() const { return display_ != nullptr && registry_ != nullptr; }
    wl_display* display() const { return display_; }

    bool Has(const char* interface) const;
    // Binds the first global of the interface, at no more than the version given (and the
    // version the compositor offers); nullptr when it offers none. The caller owns the proxy.
    void* Bind(const wl_interface* interface, std::uint32_t version);
    // The first seat, bound on first use; nullptr when there is none.
    wl_seat* Seat();

    // Sends what is queued and waits until the compositor has handled it.
    bool Roundtrip();

private:
    struct Global {
        std::uint32_t name;
        std::string interface;
        std::uint32_t version;
    };
    static void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::vector<Global> globals_;
};

}  // namespace vostrel::wayland
