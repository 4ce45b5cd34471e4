/*
 * Registers hotkeys as GNOME custom keybindings, whose command runs this program with --paste and
 * the slot number. A registration turns the key into an accelerator string, parses it back into a
 * comparable GnomeKey, looks for a holder among the desktop's and the custom bindings, and only
 * then writes the slot's entry and adds its path to the list. The entries live in GSettings and
 * would outlast the process, so they are removed at construction, at destruction and from an exit
 * hook. The flag gLive, under its mutex, tells the hook whether there is anything left to remove.
 */
#include "linux/gnome/gnome_keybindings.h"

#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/shortcut.h"
#include "linux/common/keymap.h"
#include "linux/common/log.h"
#include "linux/common/owners.h"
#include "linux/common/text_case.h"
#include "linux/gnome/names.h"

namespace vostrel::gnome {

namespace {

const char kMediaKeysSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
const char kCustomSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char kCustomList[] = "custom-keybindings";

// The schemas whose keys are the desktop's own bindings: the window manager's, the
// shell's, mutter's, and the settings daemon's media keys. Those not installed are left
// out.
const char* const kBindingSchemas[] = {
    "org.gnome.desktop.wm.keybindings",  "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings",      "org.gnome.mutter.wayland.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};

using Settings = common::Owned<GSettings, g_object_unref>;
using Schema = common::Owned<GSettingsSchema, g_settings_schema_unref>;
using SchemaKey = common::Owned<GSettingsSchemaKey, g_settings_schema_key_unref>;
using Strv = common::Owned<gchar*, g_strfreev>;
using GString_ = common::Owned<gchar, g_free>;

// Null when the schema is not installed. Callers ask here first because g_settings_new ends the
// process on an unknown schema. The default source belongs to GLib and is not released; TRUE
// searches its parent sources too.
Schema LookUp(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return nullptr;
    return Schema(g_settings_schema_source_lookup(source, id, TRUE));
}

// Copies a null-terminated array, so that the caller can free the original. A null array gives an
// empty list.
std::vector<std::string> Strings(gchar** strings) {
    std::vector<std::string> list;
    for (gchar** item = strings; item != nullptr && *item != nullptr; ++item) list.emplace_back(*item);
    return list;
}

std::vector<std::string> CustomPaths(GSettings* mediaKeys) {
    const Strv paths(g_settings_get_strv(mediaKeys, kCustomList));
    return Strings(paths.get());
}

// A path that GSettings takes for an entry: it begins and ends with '/' and has no "//".
// The list may hold others (written by hand, or by a tool's fault); GSettings refuses to
// open them, and they are passed over.
bool IsEntryPath(const std::string& path) {
    // The test for an empty string comes first because front and back need a character. "/a/b/"
    // passes, "/a/b" does not.
    return !path.empty() && path.front() == '/' && path.back() == '/' && path.find("//") == std::string::npos;
}

// Replaces the whole list, so callers read it, change their copy and pass everything back; a path
// left out is dropped from the user's settings. The array only borrows the strings' characters,
// and GSettings needs the null at its end.
void SetCustomPaths(GSettings* mediaKeys, const std::vector<std::string>& paths) {
    std::vector<const gchar*> value;
    for (const std::string& path : paths) value.push_back(path.c_str());
    value.push_back(nullptr);
    g_settings_set_strv(mediaKeys, kCustomList, value.data());
}

// The schema has no fixed path: every entry uses the same three keys under a path of its own. The
// path must have the form that IsEntryPath checks.
Settings CustomEntry(const std::string& path) {
    return Settings(g_settings_new_with_path(kCustomSchema, path.c_str()));
}

std::string SlotPath(int slot) { return GnomeKeybindings::kPathPrefix + std::to_string(slot) + "/"; }

// Only the entries of the five slots are ours; the user may have others of similar names.
bool Ours(const std::string& path) {
    // Compares whole paths. A test of the prefix alone would also take, and later delete, a user's
    // entry such as one ending in "vostrel-slot1-old/".
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (path == SlotPath(slot)) return true;
    return false;
}

// The accelerator strings of every key of a schema that holds them (strings and lists
// of strings), each with its key's name; other keys are skipped.
std::vector<std::pair<std::string, std::string>> Accelerators(const char* schemaId) {
    std::vector<std::pair<std::string, std::string>> accelerators;
    const Schema schema = LookUp(schemaId);
    if (!schema) return accelerators;
    const Settings settings(g_settings_new(schemaId));
    const Strv keys(g_settings_schema_list_keys(schema.get()));
    for (gchar** name = keys.get(); name != nullptr && *name != nullptr; ++name) {
        // This key is a list of strings as well, but it holds paths, not accelerators. KeyHolder
        // follows those paths itself.
        if (std::string(*name) == kCustomList) continue;
        const SchemaKey key(g_settings_schema_get_key(schema.get(), *name));
        // The type is checked before reading, because the GSettings getters for strings and lists
        // accept only a key of their own type.
        const GVariantType* type = g_settings_schema_key_get_value_type(key.get());
        if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY)) {
            const Strv values(g_settings_get_strv(settings.get(), *name));
            for (std::string& value : Strings(values.get())) accelerators.emplace_back(std::move(value), *name);
        } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
            const GString_ value(g_settings_get_string(settings.get(), *name));
            accelerators.emplace_back(value.get(), *name);
        }
    }
    return accelerators;
}

// Resetting drops the stored values, so that nothing of the entry remains in the user's settings.
// Doing it twice, or on an entry that was never written, changes nothing.
void ResetEntry(const std::string& path) {
    const Settings entry = CustomEntry(path);
    for (const char* key : {"binding", "command", "name"}) g_settings_reset(entry.get(), key);
}

// Whether a GnomeKeybindings lives: its entries are to go, however the process ends.
// Callers of the end on other threads wait for the one removing them: the process ends
// as soon as one of them returns.
std::mutex gLiveLock;
// Guarded by gLiveLock. Set once the constructor has cleaned up, cleared by the destructor or by
// the removal at the end, whichever comes first.
bool gLive = false;

// Every entry of ours: those in the list, and the values under our slots' paths even
// where the list lost them.
void RemoveOurEntries() {
    const Settings mediaKeys(g_settings_new(kMediaKeysSchema));
    std::vector<std::string> paths = CustomPaths(mediaKeys.get());
    std::vector<std::string> ours;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(ours), Ours);
    // The list is written only when it held something of ours, so a start with nothing left over
    // does not touch it.
    if (!ours.empty()) {
        paths.erase(std::remove_if(paths.begin(), paths.end(), Ours), paths.end());
        SetCustomPaths(mediaKeys.get(), paths);
    }
    // Added whether or not the list had them; a path may then be in here twice, which a reset does
    // not mind.
    for (int slot = 1; slot <= kSlotCount; ++slot) ours.push_back(SlotPath(slot));
    for (const std::string& path : ours) ResetEntry(path);
    // GSettings writes in the background. Without waiting here, a process about to end could leave
    // before the removal is stored.
    g_settings_sync();
}

}  // namespace

// Holds the lock during the whole removal, so a second caller returns only after it is complete
// and then finds gLive false. After the destructor has run, this does nothing.
void RemoveGnomeEntriesBeforeTheEnd() {
    const std::lock_guard<std::mutex> hold(gLiveLock);
    if (!gLive) return;
    RemoveOurEntries();
    gLive = false;
}

const char GnomeKeybindings::kPathPrefix[] =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/vostrel-slot";

// Ctrl and Alt with 'A' give "<Control><Alt>a". The result is empty for no key, for a key code
// beyond one byte and for a key without a keysym or a keysym name; RegisterHotKey relies on that
// to refuse them.
std::string GnomeAccelerator(std::uint32_t modifiers, std::uint32_t vk) {
    if (vk == 0 || vk > 0xFF) return {};
    const std::uint32_t keysym = common::KeysymForVk(static_cast<std::uint8_t>(vk));
    if (keysym == 0) return {};
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0) return {};
    std::string accelerator;
    if ((modifiers & kModControl) != 0) accelerator += "<Control>";
    if ((modifiers & kModShift) != 0) accelerator += "<Shift>";
    if ((modifiers & kModAlt) != 0) accelerator += "<Alt>";
    return accelerator + name;
}

// Brings the different spellings of a binding to one form, so that two can be compared:
// "<Primary>C" and "<ctrl>c" both become Control with the keysym of c. Text without a usable key,
// such as an empty binding, gives no value.
std::optional<GnomeKey> ParseGnomeAccelerator(const std::string& accelerator) {
    static const std::pair<const char*, unsigned> kModifiers[] = {
        {"shift", GnomeKey::Shift},   {"control", GnomeKey::Control}, {"ctrl", GnomeKey::Control},
        {"ctl", GnomeKey::Control},   {"primary", GnomeKey::Control}, {"alt", GnomeKey::Alt},
        {"mod1", GnomeKey::Alt},      {"super", GnomeKey::Super},     {"mod4", GnomeKey::Super},
        {"hyper", GnomeKey::Hyper},   {"meta", GnomeKey::Meta},
    };
    GnomeKey key;
    std::size_t at = 0;
    while (at < accelerator.size() && accelerator[at] == '<') {
        const std::size_t end = accelerator.find('>', at);
        // A modifier that is never closed makes the whole string unusable; guessing its end could
        // report a false match.
        if (end == std::string::npos) return std::nullopt;
        const std::string name = common::AsciiLower(accelerator.substr(at + 1, end - at - 1));
        // A modifier not in the table is recorded as Other instead of being dropped, so that the
        // binding does not pass for one without it.
        unsigned modifier = GnomeKey::Other;
        for (const auto& [known, bit] : kModifiers)
            if (name == known) modifier = bit;
        key.modifiers |= modifier;
        at = end + 1;
    }
    const std::string keyName = accelerator.substr(at);
    if (keyName.empty()) return std::nullopt;
    // The exact spelling is tried first, because case can tell two keysyms apart; the tolerant
    // search is only for names written in another case.
    xkb_keysym_t keysym = xkb_keysym_from_name(keyName.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol) keysym = xkb_keysym_from_name(keyName.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
    // A binding written with a capital letter means the same key, and Shift is already held in the
    // modifiers.
    key.keysym = xkb_keysym_to_lower(keysym);
    return key;
}

// The link gives the full path of the running program, which works even when its directory is not
// on the PATH. If it cannot be read, the bare name is left to be found there.
std::string OwnExecutable() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("vostrel") : path.string();
}

std::unique_ptr<GnomeKeybindings> GnomeKeybindings::Make(common::SlotOfHotKey slotOf, std::string executable) {
    // Both schemas are needed: one holds the list, the other describes an entry. Without them this
    // gives null, so that the later g_settings_new calls cannot end the process.
    if (!LookUp(kMediaKeysSchema) || !LookUp(kCustomSchema)) return nullptr;
    // Qt ends the process with exit() when it sees its X connection broken first.
    static const bool hooked = std::atexit(RemoveGnomeEntriesBeforeTheEnd) == 0;
    (void)hooked;
    return std::unique_ptr<GnomeKeybindings>(new GnomeKeybindings(std::move(slotOf), std::move(executable)));
}

GnomeKeybindings::GnomeKeybindings(common::SlotOfHotKey slotOf, std::string executable)
    : slotOf_(std::move(slotOf)), executable_(std::move(executable)) {
    // What an earlier copy left.
    RemoveOurEntries();
    // The lock is taken only after the cleanup, and RemoveOurEntries does not take it itself: its
    // other caller already holds this mutex, which cannot be locked twice by one thread.
    const std::lock_guard<std::mutex> hold(gLiveLock);
    gLive = true;
}

// UnregisterHotKey erases the identifier it is given, which is what ends the loop. Clearing gLive
// last leaves the exit hook in charge until the entries are gone.
GnomeKeybindings::~GnomeKeybindings() {
    while (!slots_.empty()) UnregisterHotKey(slots_.begin()->first);
    g_settings_sync();
    const std::lock_guard<std::mutex> hold(gLiveLock);
    gLive = false;
}

// Returns a description of the binding that has the key, for the log, or an empty string when the
// key is free. It reads the settings anew each time, since the user may change them while the
// program runs.
std::string GnomeKeybindings::KeyHolder(const GnomeKey& key) const {
    const auto same = [&key](const std::string& accelerator) {
        const std::optional<GnomeKey> other = ParseGnomeAccelerator(accelerator);
        return other && *other == key;
    };
    for (const char* schema : kBindingSchemas)
        for (const auto& [accelerator, name] : Accelerators(schema))
            if (same(accelerator)) return std::string(schema) + " " + name;
    // Every custom keybinding in the list, the user's and our other slots' alike.
    const Settings mediaKeys(g_settings_new(kMediaKeysSchema));
    for (const std::string& path : CustomPaths(mediaKeys.get())) {
        // Skipped before opening, as one malformed path in the list would otherwise spoil the
        // search through the rest.
        if (!IsEntryPath(path)) continue;
        const Settings entry = CustomEntry(path);
        const GString_ binding(g_settings_get_string(entry.get(), "binding"));
        if (same(binding.get())) {
            const GString_ name(g_settings_get_string(entry.get(), "name"));
            return "the custom keybinding \"" + std::string(name.get()) + "\" (" + path + ")";
        }
    }
    return {};
}

// All the checks come before the first write, so a refusal leaves the settings and slots_ as they
// were. Each refusal is logged with its reason.
bool GnomeKeybindings::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    const auto refused = [&](const std::string& reason) {
        common::LogRefusedHotKey(kHotKeysName, id, modifiers, key, QString::fromStdString(reason));
        return false;
    };
    if (slots_.count(id) != 0) return refused("its identifier holds a keybinding already");
    // An empty slotOf_ gives 0, which the range check below refuses like any unknown identifier.
    const int slot = slotOf_ ? slotOf_(id) : 0;
    if (slot < 1 || slot > kSlotCount) return refused("its identifier is no slot's");
    const std::string accelerator = GnomeAccelerator(modifiers, key);
    // Parsing our own string does two things: it gives KeyHolder the form it compares, and an
    // empty accelerator fails here, which covers both a missing key and one without a name.
    const std::optional<GnomeKey> parsed = ParseGnomeAccelerator(accelerator);
    if (!parsed) return refused(key == 0 ? "no key" : "the key has no name in GNOME's keybindings");
    if (const std::string holder = KeyHolder(*parsed); !holder.empty())
        return refused("GNOME binds " + accelerator + " already: " + holder);

    const std::string path = SlotPath(slot);
    const Settings entry = CustomEntry(path);
    // The command is read as a shell-style line, so the path is quoted: "/opt/my app/vostrel" with
    // slot 2 becomes '/opt/my app/vostrel' --paste 2. Unquoted, the space would split it.
    const GString_ command(g_strdup_printf("%s --paste %d", GString_(g_shell_quote(executable_.c_str())).get(), slot));
    const std::string name = "Vostrel " + std::to_string(slot);
    // The entry is filled before the list names it, so that whoever follows the list finds the
    // command and the binding already there.
    g_settings_set_string(entry.get(), "name", name.c_str());
    g_settings_set_string(entry.get(), "command", command.get());
    g_settings_set_string(entry.get(), "binding", accelerator.c_str());
    const Settings mediaKeys(g_settings_new(kMediaKeysSchema));
    std::vector<std::string> paths = CustomPaths(mediaKeys.get());
    // A path already in the list is not added again; its entry has just been given the new values.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(path);
        SetCustomPaths(mediaKeys.get(), paths);
    }
    g_settings_sync();
    slots_[id] = slot;
    common::LogRegisteredHotKey(kHotKeysName, id, modifiers, key, QString::fromStdString(path));
    return true;
}

// Undoes a registration in the opposite order: the path leaves the list first, then the values are
// reset. An identifier that is not registered gives false and changes nothing.
bool GnomeKeybindings::UnregisterHotKey(std::int32_t id) {
    const auto found = slots_.find(id);
    if (found == slots_.end()) return false;
    // Built before the erase, which makes the iterator invalid.
    const std::string path = SlotPath(found->second);
    slots_.erase(found);
    const Settings mediaKeys(g_settings_new(kMediaKeysSchema));
    std::vector<std::string> paths = CustomPaths(mediaKeys.get());
    // Removes every occurrence of the path and leaves the user's entries in their order.
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    SetCustomPaths(mediaKeys.get(), paths);
    ResetEntry(path);
    g_settings_sync();
    return true;
}

}  // namespace vostrel::gnome
