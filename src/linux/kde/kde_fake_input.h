// The paste keystroke through KWin's fake input protocol (org_kde_kwin_fake_input).
// KWin offers the protocol only to a program whose desktop entry lists it under
// X-KDE-Wayland-Interfaces, matched by the executable's path; without that grant the
// global is not advertised at all, and this service does not start (ok() is false).
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <set>

#include "core/system.h"
#include "linux/kde/waiting_keys.h"
#include "linux/wayland/wayland_display.h"

struct org_kde_kwin_fake_input;
struct org_kde_kwin_keystate;

namespace vostrel::kde {

// The evdev key code of a Windows key code, for the keys the program sends and the
// letters, digits and modifiers around them; 0 for others.
std::uint32_t EvdevKeyForVk(std::uint8_t vk);

class KdeFakeInputKeys : public IKeyInjector {
public:
    explicit KdeFakeInputKeys(wayland::WaylandDisplay& display);
    ~KdeFakeInputKeys() override;
    KdeFakeInputKeys(const KdeFakeInputKeys&) = delete;
    KdeFakeInputKeys& operator=(const KdeFakeInputKeys&) = delete;

    bool ok() const { return input_ != nullptr; }

    // KWin keeps one modifier state for the whole seat, so a Shift that the user still
    // holds from the hotkey would join the keys injected here: Ctrl+V would arrive as
    // Ctrl+Shift+V. A key-down while this service holds no key therefore lets go of
    // both Shift keys first. A key-up of Alt lets go of both Alt keys (the Windows code
    // stands for either). KWin 5 honours such a key-up whichever keyboard pressed the
    // key. KWin 6 drops a key-up of a key that this device did not press, and no key
    // of this device can take back another keyboard's modifier; there the compositor's
    // key state (org_kde_kwin_keystate, version 5, under the same desktop entry's
    // grant) tells when the user still holds Shift or Alt, and the keys wait, in their
    // order, until the user lets go (at most kHeldModifierWait from the paste's hotkey;
    // then they go as they are). A paste that comes while another one's keys wait
    // replaces them (waiting_keys.h): the clipboard holds its text already.
    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) override;

    static constexpr int kHeldModifierWait = 5000;  // milliseconds

private:
    static void StateChanged(void* data, org_kde_kwin_keystate*, std::uint32_t key, std::uint32_t state);

    void Key(std::uint32_t evdev, bool down);
    void Send(std::uint8_t vk, bool down);
    bool UserHoldsModifier();
    void SendWaiting();

    wayland::WaylandDisplay& display_;
    org_kde_kwin_fake_input* input_ = nullptr;
    org_kde_kwin_keystate* keystate_ = nullptr;  // KWin 6 only (version 5 reports modifiers)
    std::set<std::uint32_t> pressedModifiers_;   // the keystate keys the seat holds pressed
    std::set<std::uint32_t> held_;               // the keys this service holds down now
    WaitingKeys waiting_;                        // keys held back while the user holds Shift or Alt
    QTimer waitLimit_;
    std::unique_ptr<QSocketNotifier> notifier_;  // reads what the compositor sends
};

}  // namespace vostrel::kde
