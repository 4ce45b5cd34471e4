#include "linux/kde/kglobalaccel_hotkeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>
#include <cstddef>
#include <cstdio>
#include <exception>

#include "linux/common/atom_table.h"
#include "linux/common/keymap.h"
#include "linux/common/log.h"
#include "linux/kde/kglobalaccel_receiver.h"
#include "linux/kde/names.h"

namespace vostrel::kde {

namespace {

// A key sequence as the service passes it over D-Bus, (ai): up to four keys, each a Qt
// key code with its modifier bits, 0 for none.
struct KeySequence {
    QList<int> keys;
};

}  // namespace

}  // namespace vostrel::kde

Q_DECLARE_METATYPE(vostrel::kde::KeySequence)

namespace vostrel::kde {

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const KeySequence& sequence) {
    argument.beginStructure();
    argument << sequence.keys;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KeySequence& sequence) {
    argument.beginStructure();
    argument >> sequence.keys;
    argument.endStructure();
    return argument;
}

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString kComponent = QStringLiteral("vostrel");
const QString kComponentFriendly = QStringLiteral("Vostrel");

// The service's flags for setShortcutKeys.
constexpr uint kSetPresent = 2;     // the action is there to be triggered
constexpr uint kNoAutoloading = 4;  // the given keys, not the stored ones
constexpr uint kIsDefault = 8;      // the keys are the action's default

// Qt's key codes and modifier bits (Qt::Key, Qt::KeyboardModifier), as the service
// stores them; plain numbers so that this file needs no Qt GUI module.
constexpr int kQtShift = 0x02000000;
constexpr int kQtControl = 0x04000000;
constexpr int kQtAlt = 0x08000000;
constexpr int kQtKeypad = 0x20000000;
constexpr int kQtF1 = 0x01000030;

struct SpecialKey {
    std::uint32_t keysym;
    int qtKey;
};

// Keysyms outside Latin-1 and the function keys, with their Qt keys.
constexpr SpecialKey kSpecialKeys[] = {
    {0xff1b, 0x01000000},  // Escape
    {0xff09, 0x01000001},  // Tab
    {0xff08, 0x01000003},  // BackSpace
    {0xff0d, 0x01000004},  // Return
    {0xff8d, 0x01000005 | kQtKeypad},  // KP_Enter
    {0xff63, 0x01000006},  // Insert
    {0xffff, 0x01000007},  // Delete
    {0xff13, 0x01000008},  // Pause
    {0xff61, 0x01000009},  // Print
    {0xff15, 0x0100000a},  // Sys_Req
    {0xff0b, 0x0100000b},  // Clear
    {0xff50, 0x01000010},  // Home
    {0xff57, 0x01000011},  // End
    {0xff51, 0x01000012},  // Left
    {0xff52, 0x01000013},  // Up
    {0xff53, 0x01000014},  // Right
    {0xff54, 0x01000015},  // Down
    {0xff55, 0x01000016},  // Prior (Page Up)
    {0xff56, 0x01000017},  // Next (Page Down)
    {0xffe5, 0x01000024},  // Caps_Lock
    {0xff7f, 0x01000025},  // Num_Lock
    {0xff14, 0x01000026},  // Scroll_Lock
    {0xff67, 0x01000055},  // Menu
    {0xff6a, 0x01000058},  // Help
    {0xff60, 0x01010009},  // Select
    {0xff62, 0x0101000b},  // Execute
    {0xffaa, '*' | kQtKeypad},
    {0xffab, '+' | kQtKeypad},
    {0xffac, ',' | kQtKeypad},
    {0xffad, '-' | kQtKeypad},
    {0xffae, '.' | kQtKeypad},
    {0xffaf, '/' | kQtKeypad},
};

int QtKeyForKeysym(std::uint32_t keysym) {
    if (keysym >= 0x20 && keysym <= 0x7e) {
        // Qt names a Latin letter's key by its capital.
        return keysym >= 'a' && keysym <= 'z' ? static_cast<int>(keysym - 'a' + 'A') : static_cast<int>(keysym);
    }
    if (keysym >= 0xffbe && keysym <= 0xffe0) return kQtF1 + static_cast<int>(keysym - 0xffbe);  // F1..F35
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return ('0' + static_cast<int>(keysym - 0xffb0)) | kQtKeypad;
    for (const SpecialKey& special : kSpecialKeys)
        if (special.keysym == keysym) return special.qtKey;
    return 0;
}

QStringList ActionId(const QString& action, std::int32_t id) {
    // System Settings shows the action under the slot's number.
    const int slot = common::SlotOfAtom(id);
    const QString friendly = slot != 0 ? QStringLiteral("Slot %1").arg(slot) : action;
    return {kComponent, action, kComponentFriendly, friendly};
}

QDBusMessage Call(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The keys of a list of key sequences (a(ai)): each sequence's first key. The program's
// hotkeys are single keys.
QList<int> KeysOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QList<int> keys;
    for (const KeySequence& sequence : qdbus_cast<QList<KeySequence>>(reply.arguments().first()))
        keys.append(sequence.keys.isEmpty() ? 0 : sequence.keys.first());
    return keys;
}

// One key as the service's list of key sequences.
QVariant Sequences(int key) { return QVariant::fromValue(QList<KeySequence>{KeySequence{{key, 0, 0, 0}}}); }

bool HasKey(const QList<int>& keys) {
    for (const int key : keys)
        if (key != 0) return true;
    return false;
}

// KWin names a digit or punctuation key typed with Shift by the sign Shift gives it, and
// counts the Shift as used up: Shift+1 arrives as "!" alone. The sign is the US layout's,
// as the key codes' keysyms are; 0 for keys that Shift leaves as they are (letters, F keys).
int ShiftedSign(int key) {
    static constexpr char kPlain[] = "1234567890-=[]\\;',./`";
    static constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    for (std::size_t i = 0; kPlain[i] != '\0'; ++i)
        if (kPlain[i] == key) return kShifted[i];
    return 0;
}

}  // namespace

int QtKeyForHotKey(std::uint32_t modifiers, std::uint8_t vk) {
    int key = QtKeyForKeysym(common::KeysymForVk(vk));
    if (key == 0) return 0;
    int bits = 0;
    if (modifiers & kModShift) {
        if (const int sign = ShiftedSign(key); sign != 0)
            key = sign;
        else
            bits |= kQtShift;
    }
    if (modifiers & kModControl) bits |= kQtControl;
    if (modifiers & kModAlt) bits |= kQtAlt;
    return key | bits;
}

QString ActionNameForId(std::int32_t id) {
    return QStringLiteral("hotkey-%1").arg(static_cast<std::uint32_t>(id), 4, 16, QLatin1Char('0'));
}

void KGlobalAccelReceiver::GlobalShortcutPressed(const QString& component, const QString& action, qlonglong) {
    try {
        pressed_(component, action);
    } catch (const std::exception& error) {
        qCWarning(common::lcHotKeys, "a hotkey's press failed: %s", error.what());
    } catch (...) {
        qCWarning(common::lcHotKeys, "a hotkey's press failed");
    }
}

std::unique_ptr<KGlobalAccelHotKeys> KGlobalAccelHotKeys::Create(common::HotKeyPressed pressed) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    // Starts the service where the bus activates it on demand.
    bus.interface()->startService(kService);
    if (!bus.interface()->isServiceRegistered(kService).value()) return nullptr;
    return std::unique_ptr<KGlobalAccelHotKeys>(new KGlobalAccelHotKeys(std::move(pressed)));
}

KGlobalAccelHotKeys::KGlobalAccelHotKeys(common::HotKeyPressed pressed)
    : pressed_(std::move(pressed)),
      receiver_(std::make_unique<KGlobalAccelReceiver>(
          [this](const QString& component, const QString& action) { Pressed(component, action); })) {
    qDBusRegisterMetaType<KeySequence>();
    qDBusRegisterMetaType<QList<KeySequence>>();
}

KGlobalAccelHotKeys::~KGlobalAccelHotKeys() {
    for (const auto& [action, id] : active_) Call(QStringLiteral("setInactive"), {ActionId(action, id)});
    if (!componentPath_.isEmpty())
        QDBusConnection::sessionBus().disconnect(kService, componentPath_, kComponentInterface,
                                                 QStringLiteral("globalShortcutPressed"), receiver_.get(),
                                                 SLOT(GlobalShortcutPressed(QString, QString, qlonglong)));
}

bool KGlobalAccelHotKeys::Listen() {
    if (!componentPath_.isEmpty()) return true;
    // The component's object exists once it has an action.
    const QDBusMessage path = Call(QStringLiteral("getComponent"), {kComponent});
    if (path.type() != QDBusMessage::ReplyMessage || path.arguments().isEmpty()) return false;
    const QString object = qdbus_cast<QDBusObjectPath>(path.arguments().first()).path();
    if (!QDBusConnection::sessionBus().connect(kService, object, kComponentInterface,
                                               QStringLiteral("globalShortcutPressed"), receiver_.get(),
                                               SLOT(GlobalShortcutPressed(QString, QString, qlonglong))))
        return false;
    componentPath_ = object;
    return true;
}

bool KGlobalAccelHotKeys::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    const auto refused = [&](const char* reason) {
        common::LogRefusedHotKey(kHotKeysName, id, modifiers, key, QString::fromLatin1(reason));
        return false;
    };
    const int qtKey = QtKeyForHotKey(modifiers, static_cast<std::uint8_t>(key));
    if (qtKey == 0) return refused(key == 0 ? "no key" : "the key has no name in KDE's shortcuts");
    const QString action = ActionNameForId(id);
    const QStringList actionId = ActionId(action, id);
    const QList<int> wanted{qtKey};
    Call(QStringLiteral("doRegister"), {actionId});
    if (!Listen()) return refused("kglobalaccel did not give the component \"vostrel\" to listen to");

    // The same key as last time: the stored keys, which the user may have changed. (The
    // older int form of the default, defaultShortcut, answers the active keys in KDE
    // Frameworks 5.103.)
    QList<int> keys;
    if (KeysOf(Call(QStringLiteral("defaultShortcutKeys"), {actionId})) == wanted)
        keys = KeysOf(Call(QStringLiteral("setShortcutKeys"), {actionId, Sequences(qtKey), kSetPresent}));
    // A new key, or none stored (refused the last time, or cleared): the program's key.
    if (!HasKey(keys)) {
        Call(QStringLiteral("setShortcutKeys"), {actionId, Sequences(qtKey), kIsDefault});
        keys = KeysOf(Call(QStringLiteral("setShortcutKeys"), {actionId, Sequences(qtKey), kSetPresent | kNoAutoloading}));
    }
    if (!HasKey(keys)) {
        // Taken by another action: the service stored no key.
        Call(QStringLiteral("setInactive"), {actionId});
        return refused("another global shortcut of KDE holds the key (kglobalaccel gave the action no key)");
    }
    active_[action] = id;
    common::LogRegisteredHotKey(kHotKeysName, id, modifiers, key, QStringLiteral("action %1").arg(action));
    return true;
}

bool KGlobalAccelHotKeys::UnregisterHotKey(std::int32_t id) {
    const auto found = active_.find(ActionNameForId(id));
    if (found == active_.end()) return false;
    Call(QStringLiteral("setInactive"), {ActionId(found->first, id)});
    active_.erase(found);
    return true;
}

void KGlobalAccelHotKeys::Pressed(const QString& component, const QString& action) {
    if (component != kComponent) return;
    const auto found = active_.find(action);
    if (found == active_.end() || !pressed_) return;
    common::LogPressed(kHotKeysName, found->second);
    pressed_(found->second);
}

}  // namespace vostrel::kde
