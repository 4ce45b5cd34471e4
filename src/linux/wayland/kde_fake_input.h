// The paste keystroke through KWin's fake input protocol (org_kde_kwin_fake_input).
// KWin offers the protocol only to a program whose desktop entry lists it under
// X-KDE-Wayland-Interfaces, matched by the executable's path; without that grant the
// global is not advertised at all, and this service does not start (ok() is false).
#pragma once

#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <set>

#include "core/system.h"
#include "linux/wayland/wayland_display.h"

struct org_kde_kwin_fake_input;

namespace vostrel::wayland {

// The evdev key code of a Windows key code, for the keys the program sends and the
// letters, digits and modifiers around them; 0 for others.
std::uint32_t EvdevKeyForVk(std::uint8_t vk);

class KdeFakeInputKeys : public IKeyInjector {
public:
    explicit KdeFakeInputKeys(WaylandDisplay& display);
    ~KdeFakeInputKeys() override;
    KdeFakeInputKeys(const KdeFakeInputKeys&) = delete;
    KdeFakeInputKeys& operator=(const KdeFakeInputKeys&) = delete;

    bool ok() const { return input_ != nullptr; }

    // KWin keeps one modifier state for the whole seat, so a Shift that the user still
    // holds from the hotkey would join the keys injected here: Ctrl+V would arrive as
    // Ctrl+Shift+V. A key-down while this service holds no key therefore lets go of
    // both Shift keys first. A key-up of Alt lets go of both Alt keys (the Windows code
    // stands for either).
    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) override;

private:
    void Key(std::uint32_t evdev, bool down);

    WaylandDisplay& display_;
    org_kde_kwin_fake_input* input_ = nullptr;
    std::set<std::uint32_t> held_;               // the keys this service holds down now
    std::unique_ptr<QSocketNotifier> notifier_;  // reads what the compositor sends
};

}  // namespace vostrel::wayland
