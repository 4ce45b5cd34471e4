/*
 * Types keys through a virtual keyboard of the compositor that has its own keymap. The constructor
 * creates the keyboard and uploads the keymap, which the protocol requires before the first key.
 * KeybdEvent then turns a key code into a keycode of that same keymap and sends it, keeping a
 * local xkb state to report the modifiers. When the setup fails, keyboard_ is null and key events
 * do nothing.
 */
#include "linux/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>

#include "linux/common/keymap.h"
#include "linux/common/owners.h"
#include "linux/wayland/virtual-keyboard-unstable-v1-client-protocol.h"

namespace vostrel::wayland {

namespace {

// wl_keyboard's keymap format and key states.
constexpr std::uint32_t kKeymapFormatXkbV1 = 1;
constexpr std::uint32_t kKeyReleased = 0;
constexpr std::uint32_t kKeyPressed = 1;
// xkb key codes are evdev codes plus 8.
constexpr std::uint32_t kEvdevOffset = 8;

// Wraps around after about 49.7 days, when the milliseconds exceed 32 bits. The start point is
// arbitrary; only the differences mean something.
std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

VirtualKeyboardKeys::VirtualKeyboardKeys(WaylandDisplay& display) : display_(display) {
    // Marks a key as not searched yet, which differs from 0, a search that found nothing.
    keycodes_.fill(kNotLooked);
    auto* manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        display_.Bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    wl_seat* seat = display_.Seat();
    if (manager == nullptr || seat == nullptr) {
        if (manager != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        return;
    }
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    // The manager has no destructor request: its proxy goes, the keyboard stays.
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
    // Requests are only queued until the round trip, so this is where a refusal by the compositor
    // shows.
    if (!UploadKeymap() || !display_.Roundtrip()) {
        if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
        keyboard_ = nullptr;
        return;
    }
    // Events for this connection (the registry's, the seat's) are read as they come, so
    // that they never pile up.
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.display()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        // After an error the connection stays unusable, and an enabled notifier could fire again
        // and again.
        if (wl_display_dispatch(display_.display()) < 0) notifier_->setEnabled(false);
    });
}

VirtualKeyboardKeys::~VirtualKeyboardKeys() {
    // The notifier goes first, since its handler uses this object and the display.
    notifier_.reset();
    if (keyboard_ != nullptr) {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        // Sends the destroy request now. The connection must still be open when this destructor
        // runs.
        wl_display_flush(display_.display());
    }
    // Any of these can be null when UploadKeymap stopped early.
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

bool VirtualKeyboardKeys::UploadKeymap() {
    if (keyboard_ == nullptr) return false;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr) return false;
    // A fixed layout makes the keycodes independent of the user's own: the compositor reads this
    // keyboard's keys by the uploaded keymap.
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_ == nullptr) return false;
    state_ = xkb_state_new(keymap_);
    if (state_ == nullptr) return false;

    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (text == nullptr) return false;
    // The closing zero belongs to the keymap text and is counted in the size sent.
    const std::size_t size = std::strlen(text) + 1;
    const common::UniqueFd file(::memfd_create("vostrel-keymap", MFD_CLOEXEC));
    // A new memory file is empty and must be given its size before the mapping is written to.
    bool written = file.valid() && ::ftruncate(file.get(), static_cast<off_t>(size)) == 0;
    if (written) {
        void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
        written = map != MAP_FAILED;
        if (written) {
            std::memcpy(map, text, size);
            ::munmap(map, size);
        }
    }
    std::free(text);
    if (!written) return false;
    // libwayland duplicates the descriptor when it queues the request, so the local one may be
    // closed on return.
    zwp_virtual_keyboard_v1_keymap(keyboard_, kKeymapFormatXkbV1, file.get(), static_cast<std::uint32_t>(size));
    return true;
}

// Looks at the first layout's unshifted level only, and the lowest matching keycode wins. Returns
// 0 when no key carries the keysym.
std::uint32_t VirtualKeyboardKeys::FindKeycode(std::uint8_t vk) const {
    const xkb_keysym_t wanted = common::KeysymForVk(vk);
    if (wanted == 0 || keymap_ == nullptr) return 0;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_); ++code) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &syms);
        for (int index = 0; index < count; ++index)
            if (syms[index] == wanted) return code;
    }
    return 0;
}

void VirtualKeyboardKeys::KeybdEvent(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) {
    if (keyboard_ == nullptr) return;
    if (keycodes_[vk] == kNotLooked) keycodes_[vk] = FindKeycode(vk);
    const std::uint32_t code = keycodes_[vk];
    if (code == 0) return;
    const bool down = (flags & kKeyEventKeyUp) == 0;
    // A release goes out only for a key pressed through this object, so a key the user holds on a
    // real keyboard is left alone.
    if (down) {
        held_.insert(code);
    } else if (held_.erase(code) == 0) {
        return;  // not held on this keyboard
    }
    // The protocol wants evdev codes: the A key, 38 in the keymap, is sent as 30.
    zwp_virtual_keyboard_v1_key(keyboard_, NowMs(), code - kEvdevOffset, down ? kKeyPressed : kKeyReleased);
    // The modifiers need a request of their own. Pressing Control changes the state and sends one;
    // pressing a letter does not.
    const xkb_state_component changed = xkb_state_update_key(state_, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed != 0)
        zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    // Requests wait in a buffer until flushed, so without this the key could be sent late.
    wl_display_flush(display_.display());
}

}  // namespace vostrel::wayland
