// The Wayland benchmark's key presser (wayland_bench.py): a virtual keyboard whose keymap
// is uploaded once, before the first press, so that no press waits for it. For each line
// "KEYCODE" (evdev numbering) on standard input it presses and releases that key and
// prints the time of the press (CLOCK_MONOTONIC, nanoseconds).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "wayland_bench_keyboard.h"

namespace {

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
    bench::VirtualKeyboard vk;
    if (!bench::OpenVirtualKeyboard(vk)) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    for (std::string line; std::getline(std::cin, line);) {
        const auto key = static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10));
        const long long at = Now();
        zwp_virtual_keyboard_v1_key(vk.keyboard, 0, key, 1);
        zwp_virtual_keyboard_v1_key(vk.keyboard, 0, key, 0);
        wl_display_roundtrip(vk.display);
        std::printf("%lld\n", at);
        std::fflush(stdout);
    }
    return 0;
}
