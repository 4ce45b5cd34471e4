// Global hotkeys through KDE's shortcut service, kglobalaccel, over D-Bus: each hotkey
// is an action of the component "vostrel", named after its identifier. No dialog is
// shown; a key the service refuses (already taken) is a refused registration.
//
// The service keeps every action with its keys in ~/.config/kglobalshortcutsrc across
// restarts, and the user may give an action another key in System Settings. That choice
// is kept as long as the program asks for the same key for the action as it did the
// time before (the service's stored default); when the program asks for another key
// (the user changed the slot's key in the program), the program's key wins.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QString>
#include <QStringList>

#include "core/system.h"
#include "linux/common/hotkey_callbacks.h"

namespace vostrel::kde {

// The Qt key code (Qt::Key with its modifier bits, as the service stores it) for a
// hotkey service's modifiers (kModAlt, kModControl, kModShift) and a Windows key code;
// 0 when the key has no Qt key.
int QtKeyForHotKey(std::uint32_t modifiers, std::uint8_t vk);

// The action's stable name for a hotkey identifier ("hotkey-c000").
QString ActionNameForId(std::int32_t id);

class KGlobalAccelReceiver;

class KGlobalAccelHotKeys : public IHotKeyService {
public:
    // nullptr when the service does not answer on the session bus.
    static std::unique_ptr<KGlobalAccelHotKeys> Create(common::HotKeyPressed pressed);
    // Every action still registered goes inactive: its key is free again, and the
    // service keeps the action and its key for the next start.
    ~KGlobalAccelHotKeys() override;
    KGlobalAccelHotKeys(const KGlobalAccelHotKeys&) = delete;
    KGlobalAccelHotKeys& operator=(const KGlobalAccelHotKeys&) = delete;

    bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    // The action goes inactive: the service lets go of its key.
    bool UnregisterHotKey(std::int32_t id) override;

private:
    explicit KGlobalAccelHotKeys(common::HotKeyPressed pressed);
    void Pressed(const QString& component, const QString& action);
    bool Listen();

    common::HotKeyPressed pressed_;
    std::unique_ptr<KGlobalAccelReceiver> receiver_;
    QString componentPath_;  // the component's object, once its signal is connected
    std::map<QString, std::int32_t> active_;  // action name -> identifier
};

}  // namespace vostrel::kde
