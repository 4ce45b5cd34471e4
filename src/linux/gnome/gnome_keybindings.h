// Hotkeys on GNOME: each registered slot's key becomes one of GNOME's custom keybindings
// (the media-keys plugin of the settings daemon), whose command is this program's
// `--paste N`. The entries live under paths of the program's own, so the user's other
// bindings are never touched; an earlier copy's leftovers go at start, ours at the end,
// also at an end that skips the destructor (RemoveGnomeEntriesBeforeTheEnd).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/system.h"
#include "linux/common/hotkey_callbacks.h"

namespace vostrel::gnome {

// A key as GNOME's accelerator strings name it: modifiers and a keysym, both in one
// canonical form, so that "<Ctrl>a" and "<Primary>A" are the same key.
struct GnomeKey {
    enum : unsigned { Shift = 1, Control = 2, Alt = 4, Super = 8, Hyper = 16, Meta = 32, Other = 64 };
    unsigned modifiers = 0;
    std::uint32_t keysym = 0;  // lower case
    bool operator==(const GnomeKey&) const = default;
};

// "<Control><Shift>F2" for the hotkey service's modifiers (kModAlt, kModControl,
// kModShift) and Windows key code; empty for a key code without a keysym.
std::string GnomeAccelerator(std::uint32_t modifiers, std::uint32_t vk);

// The key of an accelerator string; nothing for an empty or unreadable one.
std::optional<GnomeKey> ParseGnomeAccelerator(const std::string& accelerator);

class GnomeKeybindings : public IHotKeyService {
public:
    // Nothing when the settings daemon's schemas are not installed.
    static std::unique_ptr<GnomeKeybindings> Make(common::SlotOfHotKey slotOf, std::string executable);
    ~GnomeKeybindings() override;
    GnomeKeybindings(const GnomeKeybindings&) = delete;
    GnomeKeybindings& operator=(const GnomeKeybindings&) = delete;

    bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    bool UnregisterHotKey(std::int32_t id) override;

    // The folder of our entries: <prefix><slot>/.
    static const char kPathPrefix[];

private:
    GnomeKeybindings(common::SlotOfHotKey slotOf, std::string executable);
    // What binds the key already (a schema's key, a custom keybinding); empty when nothing.
    std::string KeyHolder(const GnomeKey& key) const;

    common::SlotOfHotKey slotOf_;
    std::string executable_;
    std::map<std::int32_t, int> slots_;  // registered identifier -> its slot
};

// Removes the entries of the live GnomeKeybindings, if there is one, for an end of the
// process that skips its destructor (a lost X connection: x_connection.h; exit(), which
// runs it too). GIO only, on any thread; the first call removes them, later ones wait for
// it and do nothing.
void RemoveGnomeEntriesBeforeTheEnd();

// The executable that runs this process, for the command of the bindings.
std::string OwnExecutable();

}  // namespace vostrel::gnome
