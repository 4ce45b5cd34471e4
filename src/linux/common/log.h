// The program's log: Qt's logging categories on standard error, which the journal keeps
// for a program that the desktop starts. Quiet unless something goes wrong: warnings
// are shown, the rest only when asked for, with QT_LOGGING_RULES as for any Qt program
// ("vostrel.hotkeys.debug=true") or with --verbose. One line is shown at every start,
// in the category "vostrel": the mechanisms that serve the session.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <cstdint>

namespace vostrel::common {

Q_DECLARE_LOGGING_CATEGORY(lcStart)    // "vostrel": the start's line (info shown by default)
Q_DECLARE_LOGGING_CATEGORY(lcSession)  // "vostrel.session": the session's mechanisms, their start and fallbacks
Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)  // "vostrel.hotkeys": registrations, refusals, presses
Q_DECLARE_LOGGING_CATEGORY(lcPaste)    // "vostrel.paste": the clipboard and the paste keystroke

// --verbose: every message of the program's categories. QT_LOGGING_RULES still decides
// over it, as it does over the program's defaults.
void EnableVerboseLog();

// A hotkey as the user knows it: "slot 2 (Ctrl + F2)", from its identifier and the hotkey
// service's modifiers (kModAlt, kModControl, kModShift) and Windows key code. An
// identifier that is no slot's is named as such ("hotkey 0x1234").
QString HotKeyInWords(std::int32_t id, std::uint32_t modifiers, std::uint32_t key);

// A registration that a hotkey service refused, or lost, with the reason: a warning,
// "slot 2 (Ctrl + F2) not registered (sway-ipc): <reason>". An empty slot (no key) is not
// worth a warning and is logged at the debug level.
void LogRefusedHotKey(const char* mechanism, std::int32_t id, std::uint32_t modifiers, std::uint32_t key,
                      const QString& reason);

// A press of a registered hotkey, at the debug level.
void LogPressed(const char* mechanism, std::int32_t id);

// An accepted registration, at the debug level.
void LogRegisteredHotKey(const char* mechanism, std::int32_t id, std::uint32_t modifiers, std::uint32_t key,
                         const QString& how = {});

}  // namespace vostrel::common
