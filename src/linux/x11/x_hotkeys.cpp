/*
 * Turns registrations into passive key grabs and matches key presses back to their identifiers.
 * RegisterHotKey translates a Windows key to a key code and an X mask and stores the pair once the
 * server has accepted its grabs. HandleEvent strips the lock bits from a press and compares it
 * with the stored pairs. Both sides depend on the modifier masks read from the server, so a
 * mapping change reads these again and moves the affected grabs.
 */
#include "linux/x11/x_hotkeys.h"

// Qt's headers before Xlib's, whose macros (Status) they would trip over.
#include "linux/common/log.h"
#include "linux/common/owners.h"
#include "linux/x11/names.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>


namespace vostrel::x11 {

namespace {

// A key event's state also carries the pointer buttons, which a grab ignores; they are masked off
// so that a held mouse button does not spoil the comparison.
constexpr unsigned int kModifierBits = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}  // namespace

XHotKeyService::XHotKeyService(XConnection& connection, common::HotKeyPressed onPress)
    : connection_(connection), onPress_(std::move(onPress)) {
    // Before any registration: MaskFor and LockCombinations read these masks.
    ReadModifierMapping();
}

XHotKeyService::~XHotKeyService() {
    // The connection is only referenced here and may stay open, which would keep the grabs alive.
    for (const auto& [id, grabs] : registrations_)
        for (const Grab& grab : grabs) UngrabAll(grab);
    XFlush(connection_.display());
}

void XHotKeyService::ReadModifierMapping() {
    Display* display = connection_.display();
    const common::Owned<XModifierKeymap, XFreeModifiermap> map(XGetModifierMapping(display));
    // The masks keep their former values, at first Mod1 for Alt and no NumLock or ScrollLock.
    if (map == nullptr) return;
    const auto maskOf = [&](KeySym keysym) -> unsigned int {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        // Unused slots of the map hold 0 too, so a missing key would match the first empty one.
        if (code == 0) return 0;
        // Eight rows of max_keypermod key codes, in the order of the mask bits: with four per row,
        // a key found at position 16 is in row 4, so its mask is 1 << 4, Mod2.
        for (int index = 0; index < 8; ++index)
            for (int slot = 0; slot < map->max_keypermod; ++slot)
                if (map->modifiermap[index * map->max_keypermod + slot] == code)
                    return 1u << index;
        return 0;
    };
    numLockMask_ = maskOf(XK_Num_Lock);
    scrollLockMask_ = maskOf(XK_Scroll_Lock);
    // Alt keeps its earlier mask when no row has it, while a missing lock key becomes 0 and is
    // skipped by LockCombinations.
    if (const unsigned int alt = maskOf(XK_Alt_L)) altMask_ = alt;
}

unsigned int XHotKeyService::MaskFor(std::uint32_t modifiers) const {
    unsigned int mask = 0;
    if (modifiers & kModShift) mask |= ShiftMask;
    if (modifiers & kModControl) mask |= ControlMask;
    if (modifiers & kModAlt) mask |= altMask_;
    return mask;
}

// Each lock doubles the list: with CapsLock 2, NumLock 16 and no ScrollLock, {0} becomes {0, 2},
// then {0, 2, 16, 18}.
std::vector<unsigned int> XHotKeyService::LockCombinations() const {
    std::vector<unsigned int> combinations{0};
    for (const unsigned int lock : {static_cast<unsigned int>(LockMask), numLockMask_, scrollLockMask_}) {
        if (lock == 0) continue;
        // Taken before the loop, which lengthens the list it reads.
        const std::size_t count = combinations.size();
        for (std::size_t index = 0; index < count; ++index) combinations.push_back(combinations[index] | lock);
    }
    return combinations;
}

bool XHotKeyService::GrabAll(const Grab& grab) {
    Display* display = connection_.display();
    // XGrabKey has no reply, so a refusal arrives later as an X error; Sync waits for those of the
    // whole set.
    XErrorTrap trap(display);
    for (const unsigned int locks : LockCombinations())
        XGrabKey(display, static_cast<int>(grab.keycode), grab.mask | locks, connection_.root(), False, GrabModeAsync, GrabModeAsync);
    if (trap.Sync() == 0) return true;
    // Another client holds at least one of them: give back the ones we got.
    UngrabAll(grab);
    return false;
}

void XHotKeyService::UngrabAll(const Grab& grab) { UngrabAll(grab, LockCombinations()); }

// The combinations are passed in because, once the mapping has been read again, LockCombinations
// no longer describes the grabs made earlier. Ungrabbing a combination that was not obtained has
// no effect, so this also serves after a partly refused GrabAll.
void XHotKeyService::UngrabAll(const Grab& grab, const std::vector<unsigned int>& lockCombinations) {
    Display* display = connection_.display();
    XErrorTrap trap(display);
    for (const unsigned int locks : lockCombinations)
        XUngrabKey(display, static_cast<int>(grab.keycode), grab.mask | locks, connection_.root());
    trap.Sync();
}

bool XHotKeyService::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    const auto refused = [&](const char* reason) {
        common::LogRefusedHotKey(kHotKeysName, id, modifiers, key, QString::fromLatin1(reason));
        return false;
    };
    // The key is narrowed to eight bits below: 0x170 would pass for 0x70.
    if (key == 0 || key > 0xFF) return refused("no key");
    Grab grab;
    grab.modifiers = modifiers;
    grab.vk = static_cast<std::uint8_t>(key);
    // Key code 0 would grab every key: a key that is not on this keyboard is refused.
    grab.keycode = connection_.KeycodeForVk(grab.vk);
    if (grab.keycode == 0) return refused("the keyboard's layout has no such key");
    grab.mask = MaskFor(modifiers);
    // The server lets one client grab the same key twice, so a clash within the program has to be
    // found here. Key codes are compared, as two Windows keys may share one.
    for (const auto& [other, grabs] : registrations_)
        for (const Grab& held : grabs)
            if (held.keycode == grab.keycode && held.mask == grab.mask)
                return refused("another slot of this program holds the same keys");
    if (!GrabAll(grab)) return refused("another program holds the key (the X server answered BadAccess)");
    registrations_[id].push_back(grab);
    common::LogRegisteredHotKey(kHotKeysName, id, modifiers, key);
    return true;
}

bool XHotKeyService::UnregisterHotKey(std::int32_t id) {
    const auto found = registrations_.find(id);
    if (found == registrations_.end()) return false;
    for (const Grab& grab : found->second) UngrabAll(grab);
    registrations_.erase(found);
    return true;
}

void XHotKeyService::RegrabAfterMappingChange() {
    // Only the grabs whose key code, modifier mask or lock modifiers change are given back
    // and taken again. Between the two, a press of the hotkey would reach the focused
    // window instead; and a notification comes also when nothing that the grabs depend on
    // changed (another device starting to send keys, for one).
    const std::vector<unsigned int> oldLocks = LockCombinations();
    ReadModifierMapping();
    const bool locksChanged = LockCombinations() != oldLocks;
    std::vector<std::pair<std::int32_t, Grab>> moved;
    for (auto& [id, grabs] : registrations_) {
        std::vector<Grab> kept;
        for (const Grab& grab : grabs) {
            Grab now = grab;
            now.keycode = connection_.KeycodeForVk(grab.vk);
            now.mask = MaskFor(grab.modifiers);
            // When a lock modifier has moved, even a grab with the same key code and mask needs
            // other combinations.
            if (!locksChanged && now.keycode == grab.keycode && now.mask == grab.mask) {
                kept.push_back(grab);
                continue;
            }
            UngrabAll(grab, oldLocks);
            moved.emplace_back(id, now);
        }
        // The identifier keeps its entry even when this is empty, so UnregisterHotKey still finds
        // it.
        grabs = std::move(kept);
    }
    // Taken again once every old grab is given back: a key may have moved onto another's.
    for (const auto& [id, grab] : moved) {
        // A grab that fails here is not stored again, so later mapping changes do not retry it.
        if (grab.keycode != 0 && GrabAll(grab)) {
            registrations_[id].push_back(grab);
            continue;
        }
        common::LogRefusedHotKey(kHotKeysName, id, grab.modifiers, grab.vk,
                                 QString::fromLatin1(grab.keycode == 0 ? "lost: the new keyboard layout has no such key"
                                                                       : "lost at a keyboard layout change: another program "
                                                                         "holds the key now (BadAccess)"));
    }
}

void XHotKeyService::HandleEvent(XEvent& event) {
    if (event.type == MappingNotify) {
        // Xlib caches the mapping; without this, the lookups that follow could use the old one.
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
            RegrabAfterMappingChange();
        return;
    }
    if (event.type != KeyPress) return;
    // With NumLock on 16, Ctrl+Alt arrives as 4 + 8 + 16 = 28; without the locks it is 12, the
    // mask stored for the grab.
    const unsigned int locks = LockMask | numLockMask_ | scrollLockMask_;
    const unsigned int state = event.xkey.state & kModifierBits & ~locks;
    std::int32_t pressed = 0;
    bool found = false;
    for (const auto& [id, grabs] : registrations_) {
        for (const Grab& grab : grabs) {
            if (grab.keycode == event.xkey.keycode && grab.mask == state) {
                pressed = id;
                found = true;
            }
        }
    }
    // Reported after the search: the handler may register and release hotkeys.
    if (!found) return;
    common::LogPressed(kHotKeysName, pressed);
    onPress_(pressed);
}

}  // namespace vostrel::x11
