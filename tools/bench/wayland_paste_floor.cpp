// The floor of the Wayland benchmark (wayland_bench.py): the least a program can do for a
// paste hotkey in a sway session with the protocols the program uses. It binds one key
// through the IPC and, on each press, sends Ctrl+V through a virtual keyboard whose keymap
// was uploaded once; the text comes from a selection that another process (wl-copy)
// holds. Nothing else: no window, no clipboard of its own.
//
//   vostrel_bench_wayland_floor KEY     (a sway key name: F2)
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linux/wayland/virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

zwp_virtual_keyboard_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zwp_virtual_keyboard_manager_v1") == 0)
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, "wl_seat") == 0 && seat == nullptr)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener{Global, GlobalRemove};

int Connect() {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

void Send(int fd, uint32_t type, const std::string& payload) {
    std::string message("i3-ipc");
    const auto length = static_cast<uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    if (write(fd, message.data(), message.size()) != static_cast<ssize_t>(message.size())) std::exit(1);
}

// One message's payload (its type is not needed here).
std::string Receive(int fd) {
    char header[14];
    if (recv(fd, header, sizeof header, MSG_WAITALL) != sizeof header) std::exit(0);
    uint32_t length = 0;
    std::memcpy(&length, header + 6, 4);
    std::string payload(length, '\0');
    if (length > 0 && recv(fd, payload.data(), length, MSG_WAITALL) != static_cast<ssize_t>(length)) std::exit(0);
    return payload;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KEY\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return 1;
    wl_registry_add_listener(wl_display_get_registry(display), &kListener, nullptr);
    wl_display_roundtrip(display);
    if (manager == nullptr || seat == nullptr) return 1;
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("floor-keymap", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return 1;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memcpy(map, text, size);
    munmap(map, size);
    zwp_virtual_keyboard_v1_keymap(keyboard, 1, fd, static_cast<uint32_t>(size));
    wl_display_roundtrip(display);
    xkb_state* state = xkb_state_new(keymap);
    xkb_state_update_key(state, 37, XKB_KEY_DOWN);  // Control_L
    const uint32_t control = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);

    const int commands = Connect();
    const int events = Connect();
    if (commands < 0 || events < 0) return 1;
    Send(commands, 0, std::string("bindsym ") + argv[1] + " nop vostrel-floor");
    Receive(commands);
    Send(events, 2, R"(["binding"])");
    Receive(events);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const std::string event = Receive(events);
        if (event.find("nop vostrel-floor") == std::string::npos) continue;
        zwp_virtual_keyboard_v1_key(keyboard, 0, 29, 1);  // KEY_LEFTCTRL
        zwp_virtual_keyboard_v1_modifiers(keyboard, control, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(keyboard, 0, 47, 1);  // KEY_V
        zwp_virtual_keyboard_v1_key(keyboard, 0, 47, 0);
        zwp_virtual_keyboard_v1_key(keyboard, 0, 29, 0);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        wl_display_flush(display);
    }
}
