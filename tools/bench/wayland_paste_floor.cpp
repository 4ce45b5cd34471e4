// The floor of the Wayland benchmark (wayland_bench.py): the least a program can do for a
// paste hotkey in a sway session with the protocols the program uses, doing the same work
// as the program. It binds one key through the IPC and, on each press, sets the selection
// to its text through wlr data-control (a new source, as the program makes), waits until
// the compositor has it (one round trip: a keystroke sent before could paste the old
// text), then sends the paste keystroke through a virtual keyboard whose keymap was
// uploaded once, and serves the text to whoever reads it. One thread and one Wayland
// connection; no window.
//
//   vostrel_bench_wayland_floor KEY TEXT [ctrl-shift-v]   (KEY: a sway key name, F2;
//                                                          the keystroke: Ctrl+V by default)
//   vostrel_bench_wayland_floor KEY --no-selection      (the keystroke only: the text is
//                                                        held by another process)
#include <poll.h>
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

// The types the program offers its text as.
constexpr const char* kTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

std::string g_text;
zwlr_data_control_source_v1* g_source = nullptr;

void OnSend(void*, zwlr_data_control_source_v1*, const char*, int32_t fd) {
    [[maybe_unused]] const ssize_t n = write(fd, g_text.data(), g_text.size());
    close(fd);
}
void OnCancelled(void*, zwlr_data_control_source_v1* source) {
    if (source == g_source) g_source = nullptr;
    zwlr_data_control_source_v1_destroy(source);
}
const zwlr_data_control_source_v1_listener kSourceListener{&OnSend, &OnCancelled};

void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void OnSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    if (offer != nullptr) zwlr_data_control_offer_v1_destroy(offer);
}
void OnFinished(void*, zwlr_data_control_device_v1*) {}
const zwlr_data_control_device_v1_listener kDeviceListener{&OnDataOffer, &OnSelection, &OnFinished, &OnSelection};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KEY TEXT [ctrl-shift-v] | %s KEY --no-selection\n", argv[0], argv[0]);
        return 2;
    }
    const bool ownSelection = std::strcmp(argv[2], "--no-selection") != 0;
    const bool shift = argc > 3 && std::strcmp(argv[3], "ctrl-shift-v") == 0;
    g_text = argv[2];
    bench::VirtualKeyboard vk;
    if (!bench::OpenVirtualKeyboard(vk)) return 1;
    zwp_virtual_keyboard_v1* keyboard = vk.keyboard;
    zwlr_data_control_device_v1* device = nullptr;
    if (ownSelection) {
        if (bench::g_data_control == nullptr) return 1;
        device = zwlr_data_control_manager_v1_get_data_device(bench::g_data_control, bench::g_seat);
        zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, nullptr);
        wl_display_roundtrip(vk.display);
    }
    xkb_state* state = xkb_state_new(vk.keymap);
    xkb_state_update_key(state, 37, XKB_KEY_DOWN);  // Control_L
    if (shift) xkb_state_update_key(state, 50, XKB_KEY_DOWN);  // Shift_L
    const uint32_t modifiers = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);

    const int commands = Connect();
    const int events = Connect();
    if (commands < 0 || events < 0) return 1;
    Send(commands, 0, std::string("bindsym ") + argv[1] + " nop vostrel-floor");
    Receive(commands);
    Send(events, 2, R"(["binding"])");
    Receive(events);
    std::printf("ready\n");
    std::fflush(stdout);
    const int display = wl_display_get_fd(vk.display);
    for (;;) {
        wl_display_dispatch_pending(vk.display);
        wl_display_flush(vk.display);
        pollfd fds[]{{events, POLLIN, 0}, {display, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN && wl_display_dispatch(vk.display) < 0) return 1;
        if (!(fds[0].revents & POLLIN)) continue;
        const std::string event = Receive(events);
        if (event.find("nop vostrel-floor") == std::string::npos) continue;
        if (ownSelection) {
            zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(bench::g_data_control);
            zwlr_data_control_source_v1_add_listener(source, &kSourceListener, nullptr);
            for (const char* type : kTypes) zwlr_data_control_source_v1_offer(source, type);
            zwlr_data_control_device_v1_set_selection(device, source);
            if (g_source != nullptr) zwlr_data_control_source_v1_destroy(g_source);
            g_source = source;
            // Once the compositor has answered, it has the new selection.
            if (wl_display_roundtrip(vk.display) < 0) return 1;
        }
        zwp_virtual_keyboard_v1_key(keyboard, 0, 29, 1);  // KEY_LEFTCTRL
        if (shift) zwp_virtual_keyboard_v1_key(keyboard, 0, 42, 1);  // KEY_LEFTSHIFT
        zwp_virtual_keyboard_v1_modifiers(keyboard, modifiers, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(keyboard, 0, 47, 1);  // KEY_V
        zwp_virtual_keyboard_v1_key(keyboard, 0, 47, 0);
        if (shift) zwp_virtual_keyboard_v1_key(keyboard, 0, 42, 0);
        zwp_virtual_keyboard_v1_key(keyboard, 0, 29, 0);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        wl_display_flush(vk.display);
    }
}
