// A reader of the clipboard that holds up whoever serves it: it asks for the current
// selection's text many times at once (wlr-data-control, on the compositor named by
// WAYLAND_DISPLAY), each time through a pipe of the smallest size, and reads none of them
// until told to. A program that serves its selection from one thread, one request after
// another, is held up as long as its text does not fit into the pipes.
//
//   vostrel_stalled_reader N [--keep-asking]
//       N requests, then the line "asked" on standard output; with --keep-asking one more
//       every 50 ms, of whatever the selection is then; a line on standard input reads
//       every pipe to its end, then "drained BYTES REQUESTS" and the end
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "linux/wayland/wayland_display.h"
#include "linux/wayland/wlr-data-control-unstable-v1-client-protocol.h"

namespace {

constexpr char kTextType[] = "text/plain;charset=utf-8";

struct State {
    zwlr_data_control_offer_v1* selection = nullptr;
};

void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void OnSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* state = static_cast<State*>(data);
    if (state->selection != nullptr && state->selection != offer) zwlr_data_control_offer_v1_destroy(state->selection);
    state->selection = offer;
}
void OnFinished(void*, zwlr_data_control_device_v1*) {}
void OnPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    auto* state = static_cast<State*>(data);
    if (offer != nullptr && offer != state->selection) zwlr_data_control_offer_v1_destroy(offer);
}
const zwlr_data_control_device_v1_listener kDeviceListener{OnDataOffer, OnSelection, OnFinished,
                                                           OnPrimarySelection};

int Fail(const char* what) {
    std::fprintf(stderr, "vostrel_stalled_reader: %s\n", what);
    return 1;
}

// Asks for the selection's text through a new pipe of one page, kept unread.
bool Ask(zwlr_data_control_offer_v1* selection, std::vector<int>& pipes, std::vector<int>& writeEnds) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    // The smallest a pipe may be: one page.
    ::fcntl(ends[0], F_SETPIPE_SZ, 4096);
    zwlr_data_control_offer_v1_receive(selection, kTextType, ends[1]);
    pipes.push_back(ends[0]);
    writeEnds.push_back(ends[1]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool keepAsking = argc > 2 && std::string(argv[2]) == "--keep-asking";
    if (requests < 1) return Fail("usage: vostrel_stalled_reader N [--keep-asking]");
    // Every request holds a pipe open.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    vostrel::wayland::WaylandDisplay display;
    if (!display.ok()) return Fail("no Wayland display");
    auto* manager = static_cast<zwlr_data_control_manager_v1*>(
        display.Bind(&zwlr_data_control_manager_v1_interface, 1));
    wl_seat* seat = display.Seat();
    if (manager == nullptr || seat == nullptr) return Fail("no wlr-data-control or no seat");
    State state;
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, &state);
    // The device's first events name the current selection.
    if (!display.Roundtrip() || !display.Roundtrip()) return Fail("the compositor went away");
    if (state.selection == nullptr) return Fail("no selection");

    std::vector<int> pipes;
    std::vector<int> writeEnds;
    for (int i = 0; i < requests; ++i)
        if (!Ask(state.selection, pipes, writeEnds)) return Fail("no pipe");
    // Once the requests are sent, only the server holds the writing ends.
    if (!display.Roundtrip()) return Fail("the compositor went away");
    for (const int end : writeEnds) ::close(end);
    writeEnds.clear();
    std::cout << "asked" << std::endl;

    // Until the line comes: with --keep-asking, a request every 50 ms, of the selection
    // the compositor names by then.
    wl_display* connection = display.display();
    for (;;) {
        while (wl_display_prepare_read(connection) != 0) wl_display_dispatch_pending(connection);
        wl_display_flush(connection);
        pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(connection), POLLIN, 0}};
        const int ready = ::poll(wait, 2, keepAsking ? 50 : -1);
        if (ready > 0 && (wait[1].revents & POLLIN)) {
            if (wl_display_read_events(connection) < 0) return Fail("the compositor went away");
        } else {
            wl_display_cancel_read(connection);
        }
        if (wl_display_dispatch_pending(connection) < 0) return Fail("the compositor went away");
        if (ready > 0 && (wait[0].revents & (POLLIN | POLLHUP))) break;
        if (ready == 0 && state.selection != nullptr) {
            if (!Ask(state.selection, pipes, writeEnds)) return Fail("no pipe");
            wl_display_flush(connection);
            ::close(writeEnds.back());
            writeEnds.clear();
        }
    }

    std::string line;
    std::getline(std::cin, line);
    std::size_t bytes = 0;
    std::vector<pollfd> open;
    for (const int fd : pipes) open.push_back({fd, POLLIN, 0});
    char buffer[65536];
    while (!open.empty()) {
        if (::poll(open.data(), open.size(), -1) < 0) return Fail("poll failed");
        for (auto it = open.begin(); it != open.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            const ssize_t n = ::read(it->fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes += static_cast<std::size_t>(n);
                ++it;
                continue;
            }
            ::close(it->fd);
            it = open.erase(it);
        }
    }
    std::cout << "drained " << bytes << " " << pipes.size() << std::endl;
    if (state.selection != nullptr) zwlr_data_control_offer_v1_destroy(state.selection);
    zwlr_data_control_device_v1_destroy(device);
    zwlr_data_control_manager_v1_destroy(manager);
    display.Roundtrip();
    return 0;
}
