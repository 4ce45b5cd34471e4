// System-wide hotkeys as passive key grabs on the root window. Every hotkey is grabbed
// once for each combination of the lock modifiers (NumLock, CapsLock, ScrollLock), so
// it fires whatever the lock keys are; a press reports the registration's identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/system.h"
#include "linux/common/hotkey_callbacks.h"
#include "linux/x11/x_connection.h"

namespace vostrel::x11 {

class XHotKeyService : public IHotKeyService {
public:
    XHotKeyService(XConnection& connection, common::HotKeyPressed onPress);
    ~XHotKeyService() override;
    XHotKeyService(const XHotKeyService&) = delete;
    XHotKeyService& operator=(const XHotKeyService&) = delete;

    // Refused when the key code maps to no key, when this program holds the same
    // keystrokes already, or when another client holds any of the grabs.
    bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    // Releases every registration of the identifier; false when it had none.
    bool UnregisterHotKey(std::int32_t id) override;

    // A key press from the connection: every press of a grabbed key, auto-repeats
    // included, reports its identifier. A keyboard mapping change grabs again the keys
    // that it moved.
    void HandleEvent(_XEvent& event);

private:
    struct Grab {
        std::uint32_t modifiers = 0;  // MOD_ flags as registered
        std::uint8_t vk = 0;
        unsigned keycode = 0;
        unsigned int mask = 0;        // the X modifier mask, without lock modifiers
    };

    void ReadModifierMapping();
    unsigned int MaskFor(std::uint32_t modifiers) const;
    std::vector<unsigned int> LockCombinations() const;
    bool GrabAll(const Grab& grab);
    void UngrabAll(const Grab& grab);
    void UngrabAll(const Grab& grab, const std::vector<unsigned int>& lockCombinations);
    void RegrabAfterMappingChange();

    XConnection& connection_;
    common::HotKeyPressed onPress_;
    std::map<std::int32_t, std::vector<Grab>> registrations_;
    unsigned int altMask_ = 1u << 3;   // Mod1
    unsigned int numLockMask_ = 0;
    unsigned int scrollLockMask_ = 0;
};

}  // namespace vostrel::x11
