// GNOME's custom keybindings as the hotkey service writes them: through GIO's GSettings
// (its in-memory backend here, the real schemas of the machine), read back with the same
// API that the settings daemon uses.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/gnome/gnome_keybindings.h"

namespace vostrel::gnome {
namespace {

// Before the first GSettings call of the process.
const bool kInMemory = (setenv("GSETTINGS_BACKEND", "memory", 1), true);

const char kMediaKeys[] = "org.gnome.settings-daemon.plugins.media-keys";
// A relocatable schema: it has no path of its own, so each entry has to be opened with
// g_settings_new_with_path.
const char kCustom[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char kUserPath[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";

constexpr std::uint32_t kVkF2 = 0x71, kVkF4 = 0x73, kVkDelete = 0x2E;

// g_settings_new hands its caller a reference, and this deleter gives it back when the unique_ptr
// goes out of scope.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

std::vector<std::string> CustomPaths() {
    const Settings media(g_settings_new(kMediaKeys));
    // The array and its strings belong to the caller. They are copied into the list before
    // g_strfreev releases them all.
    gchar** paths = g_settings_get_strv(media.get(), "custom-keybindings");
    std::vector<std::string> list;
    for (gchar** path = paths; *path != nullptr; ++path) list.emplace_back(*path);
    g_strfreev(paths);
    return list;
}

void SetCustomPaths(const std::vector<std::string>& paths) {
    // Holds borrowed pointers into the strings of paths, closed by the null pointer that marks the
    // end of the array for GSettings.
    std::vector<const gchar*> value;
    for (const std::string& path : paths) value.push_back(path.c_str());
    value.push_back(nullptr);
    const Settings media(g_settings_new(kMediaKeys));
    g_settings_set_strv(media.get(), "custom-keybindings", value.data());
}

// Equality compares all three fields, so a comparison with Entry{} checks that name, command and
// binding are all empty, as they are for a path without stored values.
struct Entry {
    std::string name, command, binding;
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print entries in
// failure messages.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << "{" << entry.name << " | " << entry.command << " | " << entry.binding << "}";
}

Entry Read(const std::string& path) {
    const Settings settings(g_settings_new_with_path(kCustom, path.c_str()));
    Entry entry;
    // Spelling out std::pair once fixes the element type for the other two. Its key is a const
    // char*, so names of different lengths fit the same list.
    for (auto [key, field] : {std::pair{"name", &entry.name}, {"command", &entry.command}, {"binding", &entry.binding}}) {
        gchar* value = g_settings_get_string(settings.get(), key);
        *field = value;
        g_free(value);
    }
    return entry;
}

// Stores the values only. The path joins the list of keybindings through SetCustomPaths, so a test
// can also leave an entry that no list names.
void Write(const std::string& path, const Entry& entry) {
    const Settings settings(g_settings_new_with_path(kCustom, path.c_str()));
    g_settings_set_string(settings.get(), "name", entry.name.c_str());
    g_settings_set_string(settings.get(), "command", entry.command.c_str());
    g_settings_set_string(settings.get(), "binding", entry.binding.c_str());
}

std::string SlotPath(int slot) { return GnomeKeybindings::kPathPrefix + std::to_string(slot) + "/"; }

const Entry kUserEntry{"Terminal", "gnome-terminal", "<Control><Alt>t"};

// The user's own binding is in place; identifiers 0xC001..0xC005 stand for slots 1..5.
class GnomeKeybindingsTest : public ::testing::Test {
protected:
    // The memory backend lasts as long as the process, so one test's list would still be there for
    // the next. The list and the user's entry are put back here; the slots' entries are not, and
    // rely on the service releasing them when it is destroyed.
    void SetUp() override {
        ASSERT_TRUE(kInMemory);
        SetCustomPaths({kUserPath});
        Write(kUserPath, kUserEntry);
    }
    static std::unique_ptr<GnomeKeybindings> Make() {
        // The function turns an identifier into its slot, 0xC003 - 0xC000 = 3, and gives 0 for an
        // identifier of no slot. The space in the program's path makes the quoting in the stored
        // command visible.
        auto service = GnomeKeybindings::Make(
            [](std::int32_t id) { return id >= 0xC001 && id <= 0xC005 ? id - 0xC000 : 0; }, "/opt/my apps/vostrel");
        EXPECT_NE(service, nullptr) << "the settings daemon's schemas are installed";
        return service;
    }
};

TEST_F(GnomeKeybindingsTest, AnEntryPerRegisteredSlotGoneOnReleaseAndAtTheEnd) {
    {
        // The inner scope destroys the service at its closing brace, so the checks after it see
        // what the destructor has left.
        const auto service = Make();
        ASSERT_TRUE(service);
        ASSERT_TRUE(service->RegisterHotKey(0xC002, kModControl | kModShift, kVkF2));
        ASSERT_TRUE(service->RegisterHotKey(0xC005, kModAlt, '1'));
        EXPECT_EQ(CustomPaths(), (std::vector<std::string>{kUserPath, SlotPath(2), SlotPath(5)}));
        EXPECT_EQ(Read(SlotPath(2)), (Entry{"Vostrel 2", "'/opt/my apps/vostrel' --paste 2", "<Control><Shift>F2"}));
        EXPECT_EQ(Read(SlotPath(5)), (Entry{"Vostrel 5", "'/opt/my apps/vostrel' --paste 5", "<Alt>1"}));

        // A changed key: released, then registered again.
        EXPECT_TRUE(service->UnregisterHotKey(0xC002));
        EXPECT_FALSE(service->UnregisterHotKey(0xC002)) << "nothing left to release";
        EXPECT_EQ(CustomPaths(), (std::vector<std::string>{kUserPath, SlotPath(5)}));
        EXPECT_EQ(Read(SlotPath(2)), Entry{}) << "the released entry's values are gone too";
        ASSERT_TRUE(service->RegisterHotKey(0xC002, 0, kVkF4));
        EXPECT_EQ(Read(SlotPath(2)).binding, "F4");
        // New entries go to the end of the list, so the order is that of registration: slot 2,
        // released and registered again, now follows slot 5.
        EXPECT_EQ(CustomPaths(), (std::vector<std::string>{kUserPath, SlotPath(5), SlotPath(2)}));
    }
    // The end releases whatever is still registered.
    EXPECT_EQ(CustomPaths(), (std::vector<std::string>{kUserPath}));
    // Leaving the list is not enough: the stored values have to be reset too, or they would stay
    // behind under the path.
    EXPECT_EQ(Read(SlotPath(2)), Entry{});
    EXPECT_EQ(Read(SlotPath(5)), Entry{});
    EXPECT_EQ(Read(kUserPath), kUserEntry);
}

TEST_F(GnomeKeybindingsTest, AStartRemovesWhatAnEarlierCopyLeftAndNothingOfTheUsers) {
    // The user's own entries may have names like ours: only the slots' paths are ours.
    const std::string base = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
    // Near misses of a slot's path: a number past the last slot, text after the digit, no number,
    // and a different beginning. Matching on "vostrel-" alone would delete the user's entries.
    const std::vector<std::string> users = {base + "vostrel-mine/", base + "vostrel-slot6/", base + "vostrel-slot1x/",
                                            base + "my-vostrel-slot2/"};
    // The leftover stands before the user's entries, so its removal must keep the others in their
    // order.
    std::vector<std::string> list = {SlotPath(3), kUserPath};
    list.insert(list.end(), users.begin(), users.end());
    SetCustomPaths(list);
    Write(SlotPath(3), {"Vostrel 3", "/old/vostrel --paste 3", "F9"});
    Write(SlotPath(4), {"Vostrel 4", "/old/vostrel --paste 4", "F7"});  // not in the list
    // Entry i gets Shift+F(i + 5), so the four entries hold Shift+F5 to Shift+F8, the keys tried
    // at the end of this test.
    for (std::size_t i = 0; i < users.size(); ++i)
        Write(users[i], {"Mine " + std::to_string(i), "true", "<Shift>F" + std::to_string(i + 5)});
    const auto service = Make();
    ASSERT_TRUE(service);
    std::vector<std::string> kept = {kUserPath};
    kept.insert(kept.end(), users.begin(), users.end());
    EXPECT_EQ(CustomPaths(), kept);
    // Slot 4 was never in the list, so the start has to clear the slots' own paths and not just
    // the listed ones.
    for (const std::string& path : {SlotPath(3), SlotPath(4)}) EXPECT_EQ(Read(path), Entry{}) << path;
    EXPECT_EQ(Read(kUserPath), kUserEntry);
    for (std::size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(Read(users[i]), (Entry{"Mine " + std::to_string(i), "true", "<Shift>F" + std::to_string(i + 5)}))
            << users[i];
    // The keys that the leftovers held are free again; the user's are not.
    EXPECT_TRUE(service->RegisterHotKey(0xC001, 0, 0x78));  // F9
    // Slot 2 is not registered here, so each refusal comes from the key and not from an occupied
    // slot.
    for (std::uint32_t vk = 0x74; vk <= 0x77; ++vk)  // Shift+F5 to Shift+F8
        EXPECT_FALSE(service->RegisterHotKey(0xC002, kModShift, vk)) << vk;
}

TEST_F(GnomeKeybindingsTest, AnEntryPathThatGSettingsRefusesIsPassedOver) {
    // Paths GSettings cannot open (no trailing '/', "//", relative), in the user's list
    // beside a sound entry. They neither stop a registration nor leave the list.
    const std::string base = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
    const std::vector<std::string> list = {base + "custom1", kUserPath, base + "a//b/", "custom2/"};
    // The list is plain strings and takes any text. Write is not called for the malformed paths,
    // because opening a settings object on them is what GSettings refuses.
    SetCustomPaths(list);
    const auto service = Make();
    ASSERT_TRUE(service);
    EXPECT_EQ(CustomPaths(), list);
    EXPECT_TRUE(service->RegisterHotKey(0xC001, 0, kVkF2));
    // The user's Ctrl+Alt+T entry comes second, after a malformed path, so the search for keys in
    // use has to go on past a path it cannot open.
    EXPECT_FALSE(service->RegisterHotKey(0xC002, kModControl | kModAlt, 'T')) << "the sound entry's key is still seen";
    std::vector<std::string> withOurs = list;
    withOurs.push_back(SlotPath(1));
    EXPECT_EQ(CustomPaths(), withOurs);
    EXPECT_TRUE(service->UnregisterHotKey(0xC001));
    EXPECT_EQ(CustomPaths(), list);
}

TEST_F(GnomeKeybindingsTest, AKeyInUseIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::int32_t id;
        std::uint32_t modifiers, vk;
    };
    // The window manager's, media keys' and mutter's rows rest on the defaults in the machine's
    // installed schemas, as the tests store no values for them.
    const Case cases[] = {
        {"the user's custom binding (<Control><Alt>t)", 0xC001, kModControl | kModAlt, 'T'},
        {"the window manager's close (<Alt>F4)", 0xC001, kModAlt, kVkF4},
        {"the media keys' log-out (<Control><Alt>Delete)", 0xC001, kModControl | kModAlt, kVkDelete},
        {"mutter's switch to session 1 (<Primary><Alt>F1)", 0xC001, kModControl | kModAlt, 0x70},
        {"another slot's key", 0xC003, kModControl | kModShift, kVkF2},
        {"a slot already registered", 0xC002, 0, 0x7B},
        {"an identifier of no slot", 0xC006, 0, 0x7B},
        {"the identifier 0", 0, 0, 0x7B},
        {"a key code without a key", 0xC001, 0, 0xFF},
        {"no key", 0xC001, kModControl, 0},
    };
    const auto service = Make();
    ASSERT_TRUE(service);
    // Gives the rows about another slot's key and an occupied slot something to collide with. The
    // list is saved only after this, so it includes slot 2.
    ASSERT_TRUE(service->RegisterHotKey(0xC002, kModControl | kModShift, kVkF2));
    const std::vector<std::string> before = CustomPaths();
    for (const Case& c : cases) {
        EXPECT_FALSE(service->RegisterHotKey(c.id, c.modifiers, c.vk)) << c.what;
        EXPECT_EQ(CustomPaths(), before) << c.what;
    }
    // Slots 1 and 3 were asked for in refused rows. Reading their paths directly would also find
    // values that were written without being listed.
    for (int slot : {1, 3}) EXPECT_EQ(Read(SlotPath(slot)), Entry{}) << slot;
    EXPECT_EQ(Read(SlotPath(2)).binding, "<Control><Shift>F2") << "the registered slot keeps its entry";
    // The same key without Shift is another key.
    EXPECT_TRUE(service->RegisterHotKey(0xC003, kModControl, kVkF2));
}

TEST(GnomeAccelerator, FromTheServicesModifiersAndKeyCode) {
    struct Case {
        std::uint32_t modifiers, vk;
        const char* accelerator;
    };
    // A letter is written in lower case even with Shift, which appears only as a modifier. 0x100 |
    // 'A' has a valid key in its low byte and must still give an empty string, so the code may not
    // be cut to eight bits.
    const Case cases[] = {
        {kModControl | kModShift, kVkF2, "<Control><Shift>F2"},
        {kModAlt, '1', "<Alt>1"},
        {kModControl | kModShift | kModAlt, 'A', "<Control><Shift><Alt>a"},
        {0, 0x21, "Prior"},  // Page Up
        {0, 0x6B, "KP_Add"},
        {0, 0xFF, ""},
        {0, 0x100 | 'A', ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GnomeAccelerator(c.modifiers, c.vk), c.accelerator) << c.vk;
}

TEST(GnomeAccelerator, SpellingsOfOneKeyMeetOthersDoNot) {
    const std::optional<GnomeKey> ctrlA = ParseGnomeAccelerator("<Control>a");
    // Must hold before the comparisons: two empty optionals are equal, so if nothing could be
    // parsed the spellings below would seem to agree.
    ASSERT_TRUE(ctrlA);
    for (const char* same : {"<Ctrl>a", "<Primary>A", "<control>a", "<Ctl>a"})
        EXPECT_EQ(ParseGnomeAccelerator(same), ctrlA) << same;
    // Each differs from Ctrl+A by a missing, added or replaced modifier or by its key. A modifier
    // with no counterpart in the service, such as Mod3, may not be dropped silently.
    for (const char* other : {"a", "<Control><Shift>a", "<Super>a", "<Control>b", "<Control><Super>a", "<Mod3>a"})
        EXPECT_NE(ParseGnomeAccelerator(other), ctrlA) << other;
    // Mod1 is Alt and Mod4 is Super here, and the order in which modifiers are written does not
    // matter.
    EXPECT_EQ(ParseGnomeAccelerator("<Alt><Super>8"), ParseGnomeAccelerator("<Mod4><Mod1>8"));
    EXPECT_EQ(ParseGnomeAccelerator("<Shift>page_up"), ParseGnomeAccelerator("<Shift>Prior")) << "a keysym's other name";
    // Modifiers alone name no key, so "<Control>" gives no value, just like an unclosed bracket or
    // an unknown key name.
    for (const char* unreadable : {"", "<Control>", "<Control", "NoSuchKeyName", "disabled"})
        EXPECT_FALSE(ParseGnomeAccelerator(unreadable)) << unreadable;
}

}  // namespace
}  // namespace vostrel::gnome
