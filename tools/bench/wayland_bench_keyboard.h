// What the Wayland benchmark's helpers share: a virtual keyboard on the compositor that
// $WAYLAND_DISPLAY names, with a US keymap uploaded before its first key; and the seat's
// wlr data-control manager, when the compositor offers one (the floor sets the selection
// with it).
#pragma once

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "linux/wayland/virtual-keyboard-unstable-v1-client-protocol.h"
#include "linux/wayland/wlr-data-control-unstable-v1-client-protocol.h"

namespace bench {

// Opens a virtual keyboard in one pass: a registry round trip lets OnGlobal bind what the
// compositor announces into process-wide pointers, then the keyboard is created on the seat and
// its keymap is handed over as text in a memory file. The compiled keymap stays in the struct, so
// a caller can compute modifier masks that match the uploaded one. The pointers are filled only
// during the open, so read them after it succeeds; g_data_control may still be null then.
struct VirtualKeyboard {
    wl_display* display = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_keymap* keymap = nullptr;
};

inline zwp_virtual_keyboard_manager_v1* g_manager = nullptr;
inline wl_seat* g_seat = nullptr;
inline zwlr_data_control_manager_v1* g_data_control = nullptr;

// With several seats the first one announced is kept.
inline void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zwp_virtual_keyboard_manager_v1") == 0)
        g_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0)
        g_data_control = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    else if (std::strcmp(interface, "wl_seat") == 0 && g_seat == nullptr)
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
inline void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

// false when the compositor offers no virtual keyboard.
inline bool OpenVirtualKeyboard(VirtualKeyboard& out) {
    // Static because libwayland stores the listener's address, not a copy, and uses it beyond this
    // call.
    static const wl_registry_listener listener{OnGlobal, OnGlobalRemove};
    out.display = wl_display_connect(nullptr);
    if (out.display == nullptr) return false;
    wl_registry_add_listener(wl_display_get_registry(out.display), &listener, nullptr);
    // The globals are announced before this returns, so a pointer still null afterwards means the
    // interface was not offered.
    wl_display_roundtrip(out.display);
    if (g_manager == nullptr || g_seat == nullptr) return false;
    out.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_manager, g_seat);

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    out.keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = xkb_keymap_get_as_string(out.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The size counts the terminating NUL, which is copied and announced too.
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("bench-keymap", MFD_CLOEXEC);
    // A new memfd is empty; it needs its full length before the copy, as writing to mapped pages
    // past its end raises SIGBUS.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memcpy(map, text, size);
    munmap(map, size);
    zwp_virtual_keyboard_v1_keymap(out.keyboard, 1, fd, static_cast<uint32_t>(size));
    wl_display_roundtrip(out.display);
    close(fd);
    return true;
}

}  // namespace bench
