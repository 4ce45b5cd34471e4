/*
 * Words the log lines about hotkeys and defines the logging categories they go to. The lines for
 * refused and accepted registrations both take their subject from HotKeyInWords, which turns the
 * service's modifiers and key code into a control word for HotKeyText. A press carries only an
 * identifier, so LogPressed names the slot or the hexadecimal number without the keys.
 */
#include "linux/common/log.h"

#include "core/system.h"
#include "linux/common/atom_table.h"
#include "linux/common/keymap.h"

namespace vostrel::common {

// The last argument is the lowest level shown by default: info for this category, warnings for the
// other three, so their debug lines stay hidden until a filter rule turns them on.
Q_LOGGING_CATEGORY(lcStart, "vostrel", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "vostrel.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHotKeys, "vostrel.hotkeys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPaste, "vostrel.paste", QtWarningMsg)

void EnableVerboseLog() { QLoggingCategory::setFilterRules(QStringLiteral("vostrel*=true")); }

// Ctrl with key 0x71 becomes field 2 and word 0x0271, which HotKeyText reads as "Ctrl + F2".
QString HotKeyInWords(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    // The words of the hotkey field: its control word has Shift 1, Ctrl 2, Alt 4 above
    // the key code.
    unsigned field = 0;
    if (modifiers & kModShift) field |= 1;
    if (modifiers & kModControl) field |= 2;
    if (modifiers & kModAlt) field |= 4;
    const auto word = static_cast<std::uint16_t>((field << 8) | (key & 0xFF));
    // A key above 0xFF does not fit the word's low byte, and cutting it down would name a
    // different key; the word 0 makes HotKeyText return "no key" instead.
    const QString keys = QString::fromStdString(HotKeyText(key > 0xFF ? 0 : word, "no key"));
    const int slot = SlotOfAtom(id);
    // The cast to unsigned prints a negative identifier as its 32 bits: -1 reads "hotkey
    // 0xffffffff".
    const QString who = slot != 0 ? QStringLiteral("slot %1").arg(slot)
                                  : QStringLiteral("hotkey 0x%1").arg(static_cast<std::uint32_t>(id), 0, 16);
    // Both texts go in with one call, so a percent sign inside the first is not taken for a place
    // marker.
    return QStringLiteral("%1 (%2)").arg(who, keys);
}

void LogRefusedHotKey(const char* mechanism, std::int32_t id, std::uint32_t modifiers, std::uint32_t key,
                      const QString& reason) {
    const QString line = QStringLiteral("%1 not registered (%2): %3")
                             .arg(HotKeyInWords(id, modifiers, key), QLatin1String(mechanism), reason);
    // Picks only the level; the text is the same either way.
    if ((key & 0xFF) == 0)
        qCDebug(lcHotKeys).noquote() << line;
    else
        qCWarning(lcHotKeys).noquote() << line;
}

void LogPressed(const char* mechanism, std::int32_t id) {
    const int slot = SlotOfAtom(id);
    qCDebug(lcHotKeys).noquote() << (slot != 0 ? QStringLiteral("slot %1").arg(slot)
                                               : QStringLiteral("hotkey 0x%1").arg(static_cast<std::uint32_t>(id), 0, 16))
                                 << "pressed" << QStringLiteral("(%1)").arg(QLatin1String(mechanism));
}

void LogRegisteredHotKey(const char* mechanism, std::int32_t id, std::uint32_t modifiers, std::uint32_t key,
                         const QString& how) {
    // The part after the mechanism, with its colon, appears only when there is something to tell.
    qCDebug(lcHotKeys).noquote() << QStringLiteral("%1 registered (%2)%3")
                                        .arg(HotKeyInWords(id, modifiers, key), QLatin1String(mechanism),
                                             how.isEmpty() ? QString() : QStringLiteral(": ") + how);
}

}  // namespace vostrel::common
