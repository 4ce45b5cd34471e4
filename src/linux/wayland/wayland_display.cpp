/*
 * Keeps one connection to the compositor and a list of its globals, which registry events fill and
 * trim. Has and Bind answer from that list without asking the compositor. Later changes reach it
 * only when this connection's events are dispatched, as Roundtrip does.
 */
#include "linux/wayland/wayland_display.h"

#include <wayland-client.h>

#include <algorithm>

namespace vostrel::wayland {

WaylandDisplay::WaylandDisplay() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) return;
    registry_ = wl_display_get_registry(display_);
    // libwayland keeps a pointer to the listener, not a copy, so it must outlive the constructor.
    static const wl_registry_listener listener{&WaylandDisplay::OnGlobal, &WaylandDisplay::OnGlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    // The globals arrive as events, so globals_ is empty until this dispatches them. On failure
    // the null registry_ makes ok() false, and display_ stays for the destructor to disconnect.
    if (wl_display_roundtrip(display_) < 0) {
        wl_registry_destroy(registry_);
        registry_ = nullptr;
    }
}

WaylandDisplay::~WaylandDisplay() {
    // Proxies must go before the connection they belong to.
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
}

void WaylandDisplay::OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                              std::uint32_t version) {
    static_cast<WaylandDisplay*>(data)->globals_.push_back({name, interface, version});
}

void WaylandDisplay::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& globals = static_cast<WaylandDisplay*>(data)->globals_;
    globals.erase(std::remove_if(globals.begin(), globals.end(), [name](const Global& g) { return g.name == name; }),
                  globals.end());
}

bool WaylandDisplay::Has(const char* interface) const {
    return std::any_of(globals_.begin(), globals_.end(), [interface](const Global& g) { return g.interface == interface; });
}

void* WaylandDisplay::Bind(const wl_interface* interface, std::uint32_t version) {
    if (!ok()) return nullptr;
    for (const Global& global : globals_)
        if (global.interface == interface->name)
            return wl_registry_bind(registry_, global.name, interface, std::min(version, global.version));
    return nullptr;
}

wl_seat* WaylandDisplay::Seat() {
    // A failed bind is not remembered: the next call searches globals_ again.
    if (seat_ == nullptr) seat_ = static_cast<wl_seat*>(Bind(&wl_seat_interface, 1));
    return seat_;
}

bool WaylandDisplay::Roundtrip() { return ok() && wl_display_roundtrip(display_) >= 0; }

}  // namespace vostrel::wayland
