// The floor of the Wayland benchmark (wayland_bench.py): the least a program can do for a
// paste hotkey in a sway session with the protocols the program uses. It binds one key
// through the IPC and, on each press, sends Ctrl+V through a virtual keyboard whose keymap
// was uploaded once; the text comes from a selection that another process (wl-copy)
// holds. Nothing else: no window, no clipboard of its own.
//
//   vostrel_bench_wayland_floor KEY     (a sway key name: F2)
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wayland_bench_keyboard.h"

namespace {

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
    bench::VirtualKeyboard vk;
    if (!bench::OpenVirtualKeyboard(vk)) return 1;
    zwp_virtual_keyboard_v1* keyboard = vk.keyboard;
    xkb_state* state = xkb_state_new(vk.keymap);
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
        wl_display_flush(vk.display);
    }
}
