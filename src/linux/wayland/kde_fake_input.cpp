/*
 * Injects key events into a KDE session through KWin's fake input protocol. Create() finds the
 * global on a connection, its own or a borrowed one, binds it and authenticates, and returns null
 * if any of that fails. After that each KeybdEvent() turns a Windows key code into an evdev code,
 * sends it and flushes. The set of held keys carries over between calls and decides when a chord
 * begins.
 */
#include "linux/wayland/kde_fake_input.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstring>

#include "linux/wayland/fake-input-client-protocol.h"

namespace vostrel::wayland {

namespace {

// keyboard_key arrived in the protocol's fourth version.
constexpr std::uint32_t kKeyboardVersion = 4;
constexpr std::uint32_t kReleased = 0;
constexpr std::uint32_t kPressed = 1;

// Both fields stay 0 when the registry never announces the interface, so the version test in
// Create() also covers a missing global.
struct Binding {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
};

void AddGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        *static_cast<Binding*>(data) = Binding{name, version};
}
void RemoveGlobal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{AddGlobal, RemoveGlobal};

}  // namespace

// Evdev numbers letters by their place on the keyboard, not by the alphabet, hence the table.
// KEY_1 to KEY_9 are consecutive, so '3' gives KEY_1 + 2 = KEY_3, but KEY_0 follows KEY_9 and
// needs its own case.
std::uint32_t EvdevKeyForVk(std::uint8_t vk) {
    // The letters in the order of the alphabet, and the digits 1..9, 0 as on the keyboard.
    static constexpr std::uint16_t kLetters[26] = {
        KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
        KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
    if (vk >= '1' && vk <= '9') return KEY_1 + static_cast<std::uint32_t>(vk - '1');
    switch (vk) {
    case '0': return KEY_0;
    case 0x08: return KEY_BACKSPACE;
    case 0x09: return KEY_TAB;
    case 0x0D: return KEY_ENTER;
    case 0x10: return KEY_LEFTSHIFT;
    case kVkControl: return KEY_LEFTCTRL;
    case kVkMenu: return KEY_LEFTALT;
    case 0x1B: return KEY_ESC;
    case 0x20: return KEY_SPACE;
    case 0x2D: return KEY_INSERT;
    default: return 0;
    }
}

struct KdeFakeInputKeys::Connection {
    wl_display* display = nullptr;
    bool own = false;
    wl_event_queue* queue = nullptr;
    org_kde_kwin_fake_input* input = nullptr;

    // The order matters: the input proxy goes before the queue it is attached to, and the queue
    // before its connection. The flush sends out the destroy request, which counts on a borrowed
    // display that stays open.
    ~Connection() {
        if (input != nullptr) org_kde_kwin_fake_input_destroy(input);
        if (display != nullptr) wl_display_flush(display);
        if (queue != nullptr) wl_event_queue_destroy(queue);
        if (own && display != nullptr) wl_display_disconnect(display);
    }
};

std::unique_ptr<KdeFakeInputKeys> KdeFakeInputKeys::Create(wl_display* display) {
    auto connection = std::make_unique<Connection>();
    if (display == nullptr) {
        connection->display = wl_display_connect(nullptr);
        connection->own = true;
        if (connection->display == nullptr) return nullptr;
    } else {
        connection->display = display;
    }
    // A queue of this service's own, so that finding the global dispatches nothing of the
    // program's other listeners on a shared connection.
    connection->queue = wl_display_create_queue(connection->display);
    // A proxy inherits its queue from the object that creates it. Through the wrapper the registry
    // is on the private queue from birth, and the display's own queue stays as it was.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(connection->display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), connection->queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    Binding binding;
    // The listener writes into a local variable, so the registry is destroyed below before any
    // path returns.
    wl_registry_add_listener(registry, &kRegistryListener, &binding);
    const bool answered = wl_display_roundtrip_queue(connection->display, connection->queue) >= 0;
    // Binds version 4 even where the compositor offers a later one; an offer of 3 leaves input
    // null, and Create() fails.
    if (answered && binding.version >= kKeyboardVersion)
        connection->input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, binding.name, &org_kde_kwin_fake_input_interface, kKeyboardVersion));
    wl_registry_destroy(registry);
    if (connection->input == nullptr) return nullptr;
    org_kde_kwin_fake_input_authenticate(connection->input, "Vostrel", "Pastes the texts of its hotkeys");
    // An unauthorised client is cut off by a protocol error here, not at its first key.
    if (wl_display_roundtrip_queue(connection->display, connection->queue) < 0) return nullptr;
    return std::unique_ptr<KdeFakeInputKeys>(new KdeFakeInputKeys(std::move(connection)));
}

KdeFakeInputKeys::KdeFakeInputKeys(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

KdeFakeInputKeys::~KdeFakeInputKeys() = default;

void KdeFakeInputKeys::Key(std::uint32_t evdev, bool down) {
    org_kde_kwin_fake_input_keyboard_key(connection_->input, evdev, down ? kPressed : kReleased);
}

void KdeFakeInputKeys::KeybdEvent(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) {
    const std::uint32_t evdev = EvdevKeyForVk(vk);
    if (evdev == 0) return;
    const bool down = (flags & kKeyEventKeyUp) == 0;
    // For Ctrl+V, the Ctrl press finds the set empty and releases both Shifts; the V press finds
    // KEY_LEFTCTRL in it and sends only itself.
    if (down && held_.empty()) {
        Key(KEY_LEFTSHIFT, false);
        Key(KEY_RIGHTSHIFT, false);
    }
    if (!down && vk == kVkMenu) Key(KEY_RIGHTALT, false);
    Key(evdev, down);
    if (down)
        held_.insert(evdev);
    else
        held_.erase(evdev);
    // Requests wait in the client's buffer until flushed; no answer is awaited.
    wl_display_flush(connection_->display);
}

}  // namespace vostrel::wayland
