// The paste keystroke through a virtual keyboard of the program's own
// (zwp_virtual_keyboard_v1), as wlroots compositors offer it.
//
// The keyboard is a device of its own: its keymap (a US layout, holding every key the
// program sends) is uploaded once, and its modifiers are its own. Keys the user still
// holds on another keyboard do not combine with the keys sent here, so a key-up of a key
// this keyboard does not hold (the paste's key-ups of 1 and Alt) has nothing to let go
// of and is not sent.
#pragma once

#include <QSocketNotifier>
#include <array>
#include <memory>
#include <set>

#include "core/system.h"
#include "linux/wayland/wayland_display.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwp_virtual_keyboard_v1;

namespace vostrel::wayland {

class VirtualKeyboardKeys : public IKeyInjector {
public:
    explicit VirtualKeyboardKeys(WaylandDisplay& display);
    ~VirtualKeyboardKeys() override;
    VirtualKeyboardKeys(const VirtualKeyboardKeys&) = delete;
    VirtualKeyboardKeys& operator=(const VirtualKeyboardKeys&) = delete;

    bool ok() const { return keyboard_ != nullptr; }
    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) override;

private:
    bool UploadKeymap();
    // The key code (xkb numbering) whose first level is the key code's US keysym; 0: none.
    std::uint32_t FindKeycode(std::uint8_t vk) const;

    WaylandDisplay& display_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    // FindKeycode's answer for each virtual key code, found at its first use: a paste
    // does not search the keymap for each of its keys. kNotLooked while not yet found.
    static constexpr std::uint32_t kNotLooked = 0xFFFFFFFFu;
    std::array<std::uint32_t, 256> keycodes_;
    std::set<std::uint32_t> held_;
    std::unique_ptr<QSocketNotifier> notifier_;  // reads what the compositor sends
};

}  // namespace vostrel::wayland
