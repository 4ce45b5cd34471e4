#include "linux/kde/kde_fake_input.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include "linux/wayland/fake-input-client-protocol.h"
#include "linux/wayland/keystate-client-protocol.h"

namespace vostrel::kde {

namespace {

// keyboard_key arrived in the protocol's fourth version.
constexpr std::uint32_t kKeyboardVersion = 4;
constexpr std::uint32_t kReleased = 0;
constexpr std::uint32_t kPressed = 1;

// The key state protocol's fifth version adds the modifiers and their pressed state;
// the names stand here, as older copies of the protocol lack them.
constexpr std::uint32_t kKeystateModifiersVersion = 5;
constexpr std::uint32_t kKeystateAlt = 3;
constexpr std::uint32_t kKeystateShift = 5;
constexpr std::uint32_t kKeystatePressed = 3;

}  // namespace

std::uint32_t EvdevKeyForVk(std::uint8_t vk) {
    // The letters in the order of the alphabet, and the digits 1..9, 0 as on the keyboard.
    static constexpr std::uint16_t kLetters[26] = {
        KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
        KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
    if (vk >= '1' && vk <= '9') return KEY_1 + static_cast<std::uint32_t>(vk - '1');
    switch (vk) {
    case '0': return KEY_0;
    case 0x08: return KEY_BACKSPACE;
    case 0x09: return KEY_TAB;
    case 0x0D: return KEY_ENTER;
    case kVkShift: return KEY_LEFTSHIFT;
    case kVkControl: return KEY_LEFTCTRL;
    case kVkMenu: return KEY_LEFTALT;
    case 0x1B: return KEY_ESC;
    case 0x20: return KEY_SPACE;
    case 0x2D: return KEY_INSERT;
    default: return 0;
    }
}

KdeFakeInputKeys::KdeFakeInputKeys(wayland::WaylandDisplay& display) : display_(display) {
    input_ = static_cast<org_kde_kwin_fake_input*>(display_.Bind(&org_kde_kwin_fake_input_interface, kKeyboardVersion));
    if (input_ == nullptr) return;
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(input_)) < kKeyboardVersion) {
        org_kde_kwin_fake_input_destroy(input_);
        input_ = nullptr;
        return;
    }
    org_kde_kwin_fake_input_authenticate(input_, "Vostrel", "Pastes the texts of its hotkeys");
    // A client without the grant is cut off by a protocol error here, not at its first key.
    if (!display_.Roundtrip()) {
        org_kde_kwin_fake_input_destroy(input_);
        input_ = nullptr;
        return;
    }
    keystate_ = static_cast<org_kde_kwin_keystate*>(display_.Bind(&org_kde_kwin_keystate_interface, kKeystateModifiersVersion));
    if (keystate_ != nullptr && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(keystate_)) < kKeystateModifiersVersion) {
        // Older versions have no destroy request (KWin 5 offers the first): the object
        // stays with the compositor, quiet until asked.
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(keystate_));
        keystate_ = nullptr;
    }
    if (keystate_ != nullptr) {
        static const org_kde_kwin_keystate_listener kListener{&KdeFakeInputKeys::StateChanged};
        org_kde_kwin_keystate_add_listener(keystate_, &kListener, this);
        org_kde_kwin_keystate_fetchStates(keystate_);
        display_.Roundtrip();
    }
    waitLimit_.setSingleShot(true);
    waitLimit_.setInterval(kHeldModifierWait);
    QObject::connect(&waitLimit_, &QTimer::timeout, [this] { SendWaiting(); });
    // Events for this connection are read as they come, so that they never pile up.
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.display()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        if (wl_display_dispatch(display_.display()) < 0) notifier_->setEnabled(false);
    });
}

KdeFakeInputKeys::~KdeFakeInputKeys() {
    notifier_.reset();
    if (input_ != nullptr) SendWaiting();
    if (keystate_ != nullptr) org_kde_kwin_keystate_destroy(keystate_);
    if (input_ != nullptr) {
        org_kde_kwin_fake_input_destroy(input_);
        wl_display_flush(display_.display());
    }
}

void KdeFakeInputKeys::Key(std::uint32_t evdev, bool down) {
    org_kde_kwin_fake_input_keyboard_key(input_, evdev, down ? kPressed : kReleased);
}

void KdeFakeInputKeys::StateChanged(void* data, org_kde_kwin_keystate*, std::uint32_t key, std::uint32_t state) {
    auto* self = static_cast<KdeFakeInputKeys*>(data);
    if (state == kKeystatePressed)
        self->pressedModifiers_.insert(key);
    else
        self->pressedModifiers_.erase(key);
    if (!self->waiting_.empty() && !self->UserHoldsModifier()) self->SendWaiting();
}

bool KdeFakeInputKeys::UserHoldsModifier() {
    return pressedModifiers_.count(kKeystateShift) != 0 || pressedModifiers_.count(kKeystateAlt) != 0;
}

void KdeFakeInputKeys::KeybdEvent(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) {
    if (EvdevKeyForVk(vk) == 0) return;
    const bool down = (flags & kKeyEventKeyUp) == 0;
    if (!waiting_.empty()) {
        // A paste that replaces another's waiting keys waits as long as the first may.
        if (waiting_.Add({vk, down})) waitLimit_.start();
        return;
    }
    if (keystate_ != nullptr && down && held_.empty()) {
        // What the compositor reported up to the hotkey that led here.
        display_.Roundtrip();
        if (UserHoldsModifier()) {
            waiting_.Add({vk, down});
            waitLimit_.start();
            return;
        }
    }
    Send(vk, down);
}

void KdeFakeInputKeys::SendWaiting() {
    waitLimit_.stop();
    for (const WaitingKeys::Key& key : waiting_.Take()) Send(key.vk, key.down);
}

void KdeFakeInputKeys::Send(std::uint8_t vk, bool down) {
    const std::uint32_t evdev = EvdevKeyForVk(vk);
    if (down && held_.empty()) {
        Key(KEY_LEFTSHIFT, false);
        Key(KEY_RIGHTSHIFT, false);
    }
    if (!down && vk == kVkMenu) Key(KEY_RIGHTALT, false);
    Key(evdev, down);
    if (down)
        held_.insert(evdev);
    else
        held_.erase(evdev);
    wl_display_flush(display_.display());
}

}  // namespace vostrel::kde
