// The KWin tests' own key presser: keys through KWin's fake input protocol, on the
// compositor named by WAYLAND_DISPLAY. KWin gives the protocol only to a program whose
// desktop entry grants it, so the tests give this one an entry of its own.
//
//   vostrel_kwin_keys globals          the compositor's globals, one a line
//   vostrel_kwin_keys STEP...          +N presses, -N releases the evdev key N;
//                                      wN waits N milliseconds; ePATH holds on
//                                      until the file PATH exists (at most a minute)
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "linux/wayland/fake-input-client-protocol.h"

namespace {

struct State {
    bool listGlobals = false;
    org_kde_kwin_fake_input* input = nullptr;
};

void AddGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* state = static_cast<State*>(data);
    if (state->listGlobals) std::printf("%s %u\n", interface, version);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        state->input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void RemoveGlobal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener{AddGlobal, RemoveGlobal};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s globals | STEP...\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no compositor\n");
        return 1;
    }
    State state;
    state.listGlobals = std::strcmp(argv[1], "globals") == 0;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &state);
    if (wl_display_roundtrip(display) < 0) return 1;
    if (state.listGlobals) {
        // Written out before anything else can end the process (the sanitizer build's
        // leak check ends it without flushing).
        std::fflush(stdout);
        if (state.input != nullptr) org_kde_kwin_fake_input_destroy(state.input);
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return 0;
    }
    if (state.input == nullptr) {
        std::fprintf(stderr, "the compositor offers no fake input to this program\n");
        return 3;
    }
    org_kde_kwin_fake_input_authenticate(state.input, "Vostrel tests", "The tests' key presses");
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const unsigned long value = std::strtoul(step.c_str() + 1, nullptr, 10);
        if (step[0] == 'w') {
            wl_display_roundtrip(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(value));
        } else if (step[0] == 'e') {
            wl_display_roundtrip(display);
            const std::string path = step.substr(1);
            for (int waited = 0; waited < 60000 && access(path.c_str(), F_OK) != 0; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (step[0] == '+' || step[0] == '-') {
            org_kde_kwin_fake_input_keyboard_key(state.input, static_cast<uint32_t>(value), step[0] == '+' ? 1 : 0);
        } else {
            std::fprintf(stderr, "bad step %s\n", step.c_str());
            return 2;
        }
    }
    const int ok = wl_display_roundtrip(display);
    org_kde_kwin_fake_input_destroy(state.input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return ok < 0 ? 1 : 0;
}
