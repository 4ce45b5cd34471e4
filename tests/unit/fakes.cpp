/*
 * Replaces the system services the program talks to with in-memory fakes. A faked call writes a
 * line with its arguments to a CallLog, then answers from plain fields that a test can set
 * beforehand, such as a refusal flag or a prepared result. Hotkeys, atoms, clipboard and profile
 * also keep state between calls, so a later call sees what an earlier one did. Desktop holds fakes
 * together with the form and starts it.
 */
#include "fakes.h"

#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "core/text.h"

namespace vostrel::testing {

namespace {

std::string U8(TextView text) { return ToUtf8(text); }

// Folds only ASCII letters; accented letters keep their case, so names that differ in those stay
// different.
Text Lower(TextView text) {
    Text out(text);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// The range covers tab, line feed, vertical tab, form feed and carriage return; a no-break space
// is not a space here.
bool IsSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

// Keeps the calls in the order they were logged. A prefix is compared as plain text, so "HotKey1"
// also selects the calls of a "HotKey10".
std::vector<std::string> CallLog::Only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const auto& call : calls)
        for (const char* prefix : prefixes)
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
                // Without the break, a call that matches two of the prefixes would be listed
                // twice.
                break;
            }
    return out;
}

// Builds a name of letters, digits and underscores only. Characters without a word of their own
// become x and four hex digits: "a.b" gives "ax002Eb", and a literal underscore gives "x005F".
std::string CaseName(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
        else if (c == ' ') name += "_";
        else if (c == '-') name += "minus";
        else if (c == '+') name += "plus";
        else if (c == '$') name += "dollar";
        else name += "x" + Hex(static_cast<unsigned char>(c)).substr(2);
    }
    return name.empty() ? "empty" : name;
}

// Pads to at least four digits, so 0x41 gives "0x0041"; CaseName cuts off the first two characters
// and relies on that prefix.
std::string Hex(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", value);
    return buffer;
}

// ---- hotkeys -------------------------------------------------------------------------------

bool FakeHotKeys::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    log_.Add("RegisterHotKey(" + std::to_string(id) + "," + std::to_string(modifiers) + "," + Hex(key) + ")");
    // A combination has one owner, whichever id asks. The id itself is not checked, so one id can
    // hold several combinations.
    if (Owner(modifiers, key)) return false;
    registrations.push_back({id, modifiers, key});
    return true;
}

bool FakeHotKeys::UnregisterHotKey(std::int32_t id) {
    log_.Add("UnregisterHotKey(" + std::to_string(id) + ")");
    // With several registrations under one id, the oldest goes first, and the others stay until
    // further calls.
    auto it = std::find_if(registrations.begin(), registrations.end(),
                           [id](const Registration& r) { return r.id == id; });
    if (it == registrations.end()) return false;
    registrations.erase(it);  // one registration per call, as the system does
    return true;
}

// The modifiers must match exactly: a registration with an additional modifier does not own the
// plain combination.
std::optional<std::int32_t> FakeHotKeys::Owner(std::uint32_t modifiers, std::uint32_t key) const {
    for (const auto& r : registrations)
        if (r.modifiers == modifiers && r.key == key) return r.id;
    return std::nullopt;
}

// ---- atoms ---------------------------------------------------------------------------------

std::uint16_t FakeAtoms::GlobalAddAtom(TextView name) {
    if (full) {
        log_.Add("GlobalAddAtom(" + U8(name) + ")");
        return 0;
    }
    // The value is a pair of atom number and reference count. operator[] inserts a missing name
    // with a count of 0, which the next line takes as the sign to assign a new number.
    auto& entry = table[U8(Lower(name))];
    if (entry.second == 0) entry.first = next++;
    ++entry.second;
    log_.Add("GlobalAddAtom(" + U8(name) + ")");
    return entry.first;
}

std::uint16_t FakeAtoms::GlobalDeleteAtom(std::uint16_t atom) {
    log_.Add("GlobalDeleteAtom(" + std::to_string(atom) + ")");
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->second.first == atom && it->second.second > 0) {
            // Erasing at zero makes a later add of the same name receive a fresh number, not the
            // old one.
            if (--it->second.second == 0) table.erase(it);
            return 0;
        }
    }
    // Zero means deleted; an atom that is not in the table comes back unchanged.
    return atom;
}

// The name is looked up as given, while the table's keys are lower case, so pass it in lower case.
int FakeAtoms::References(const std::string& name) const {
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second.second;
}

// ---- clipboard ------------------------------------------------------------------------------

bool FakeClipboard::OpenClipboard() {
    ++openCalls;
    log_.Add("OpenClipboard");
    // Counts from 1, and 0 switches the failure off. Only that one call fails: with 2, the first
    // and third opens succeed. Failed opens count too.
    if (failOpenAt != 0 && openCalls == failOpenAt) return false;
    isOpen = true;
    return true;
}

bool FakeClipboard::EmptyClipboard() {
    log_.Add("EmptyClipboard");
    if (!isOpen) return false;
    contents.reset();
    return true;
}

bool FakeClipboard::CloseClipboard() {
    log_.Add("CloseClipboard");
    // Tells whether there was something to close, so a second close in a row returns false.
    const bool was = isOpen;
    isOpen = false;
    return was;
}

Text FakeClipboard::LastErrorMessage() {
    log_.Add("LastErrorMessage");
    return errorMessage;
}

ClipboardTextResult FakeClipboard::SetUnicodeText(TextView text, bool emptyFirst) {
    log_.Add("SetUnicodeText(" + U8(text) + (emptyFirst ? ",empty first)" : ")"));
    // Checked before the emptying, so running out of memory leaves the old contents in place.
    if (failAlloc) return ClipboardTextResult::NoMemory;
    // Emptying comes before the two refusals below: with emptyFirst on an open clipboard, a
    // Refused or Busy result still loses the old contents.
    if (emptyFirst && isOpen) contents.reset();
    if (refuseData || !isOpen) return ClipboardTextResult::Refused;
    if (notTakenInTime) return ClipboardTextResult::Busy;
    contents = Text(text);
    return ClipboardTextResult::Taken;
}

// ---- keys, pump ----------------------------------------------------------------------------------

void FakeKeys::KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) {
    log_.Add("keybd_event(" + Hex(vk) + "," + std::to_string(scan) + "," + std::to_string(flags) + "," +
             std::to_string(extra) + ")");
}

FocusedApplication FakePasteTarget::Focused() {
    log_.Add("Focused");
    return application;
}

void FakePasteTarget::AwaitClipboardReader() { log_.Add("AwaitClipboardReader"); }

bool FakePasteTarget::SetPrimarySelection(TextView text) {
    log_.Add("SetPrimarySelection(" + U8(text) + ")");
    // A refusal leaves the previous primary selection as it was.
    if (refusePrimary) return false;
    primary = Text(text);
    return true;
}

void FakePump::ProcessMessages() {
    log_.Add("ProcessMessages");
    // The queue is moved out before the messages run. One that queues another neither disturbs
    // this loop nor gets it run now; it waits for the next ProcessMessages.
    auto messages = std::move(waiting);
    waiting.clear();
    for (auto& message : messages) message();
}

// ---- profile ---------------------------------------------------------------------------------------

std::optional<Text> FakeProfile::Raw(const Text& key) const {
    for (const auto& [k, v] : lines)
        if (Lower(k) == Lower(key)) return v;
    return std::nullopt;
}

// Overwrites the first matching line in place and keeps that line's spelling of the key; an
// unknown key is appended at the end.
void FakeProfile::Put(const Text& key, const Text& raw) {
    for (auto& [k, v] : lines)
        if (Lower(k) == Lower(key)) {
            v = raw;
            return;
        }
    lines.emplace_back(key, raw);
}

std::uint32_t FakeProfile::GetPrivateProfileString(const char16_t* section, const char16_t* key,
                                                   const char16_t* defaultValue, char16_t* buffer,
                                                   std::uint32_t size, const Text& path) {
    log_.Add("GetPrivateProfileString(" + U8(section) + "," + U8(key) + "," + std::to_string(size) + "," + U8(path) +
             ")");
    Text value = defaultValue;
    // Only the settings section of an existing file has values; otherwise the caller's default is
    // returned, without trimming or unquoting.
    if (exists && Lower(section) == Lower(kSettingsSection)) {
        if (auto raw = Raw(key)) {
            value = *raw;
            // Outer spaces go first, then one pair of matching quotes, so spaces inside the quotes
            // survive: a raw value of  " a "  becomes " a " without its quotes. A lone quote
            // stays, as the pair needs two characters.
            std::size_t b = 0, e = value.size();
            while (b < e && IsSpace(value[b])) ++b;
            while (e > b && IsSpace(value[e - 1])) --e;
            value = value.substr(b, e - b);
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
        }
    }
    // size includes the terminator and must be at least 1. With size 4, "abcdef" is cut to "abc"
    // and 3 is returned.
    const std::size_t n = std::min<std::size_t>(value.size(), size - 1);
    std::copy_n(value.data(), n, buffer);
    buffer[n] = u'\0';
    return static_cast<std::uint32_t>(n);
}

bool FakeProfile::WritePrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* value,
                                            const Text& path) {
    // Three nulls ask for a flush: it is logged, but neither counts as a write nor can be refused.
    if (!section && !key && !value) {
        log_.Add("WritePrivateProfileString(flush," + U8(path) + ")");
        return true;
    }
    log_.Add("WritePrivateProfileString(" + U8(section) + "," + U8(key) + "=" + U8(value) + "," + U8(path) + ")");
    ++writes;
    // Unlike failOpenAt, this refuses the given write and those after it: with 3, two writes
    // succeed. A refused write changes no line and does not create the file.
    if (refuseFromWrite != 0 && writes >= refuseFromWrite) return false;
    exists = true;
    // The section appears only in the log; the line is stored under its key alone.
    Put(key, value);
    return true;
}

// ---- files, shell, errors ---------------------------------------------------------------------------

FileAttributes FakeFiles::GetFileAttributes(const Text& path) {
    log_.Add("GetFileAttributes(" + U8(path) + ")");
    // The path is only logged, so any path gets this same answer.
    return attributes;
}

std::uint32_t FakeFiles::OpenForReading(const Text& path) {
    log_.Add("OpenForReading(" + U8(path) + ")");
    return openError;
}

FileAttributes FakeFiles::FindFirstFile(const Text& path) {
    log_.Add("FindFirstFile(" + U8(path) + ")");
    return found;
}

bool FakeFiles::CanCreateFilesIn(const Text& folder) {
    log_.Add("CanCreateFilesIn(" + U8(folder) + ")");
    return writable;
}

Text FakeModule::ModuleFileName() {
    // The log is a pointer here, so a module can also be used without one.
    if (log_ != nullptr) log_->Add("ModuleFileName");
    return fileName;
}

Text FakeModule::UserConfigFolder() {
    if (log_ != nullptr) log_->Add("UserConfigFolder");
    return userConfigFolder;
}

bool FakeModule::MayKeepSettingsBesideItself() {
    if (log_ != nullptr) log_->Add("MayKeepSettingsBesideItself");
    return mayKeepSettingsBesideItself;
}

void FakeShell::ShellExecute(const Text& address, int showCommand) {
    log_.Add("ShellExecute(" + U8(address) + "," + std::to_string(showCommand) + ")");
}

void FakeErrors::ShowError(const Text& caption, const Text& text) {
    log_.Add("ShowError(" + U8(caption) + "|" + U8(text) + ")");
    // Keeps the text alone; the caption can be checked only through the log.
    shown.push_back(U8(text));
}

// ---- window ------------------------------------------------------------------------------------------

void FakeHotKeyControl::SetRules(std::uint16_t invalid, std::uint16_t modifiers) {
    log_.Add("HotKey" + std::to_string(slot_) + ".SetRules(" + std::to_string(invalid) + "," +
             std::to_string(modifiers) + ")");
    // The invalid combinations are only logged, and SetHotKey stores its word without applying
    // either rule.
    rulesModifiers = modifiers;
}

void FakeHotKeyControl::SetHotKey(std::uint16_t value) {
    log_.Add("HotKey" + std::to_string(slot_) + ".SetHotKey(" + Hex(value) + ")");
    word = value;
}

std::uint16_t FakeHotKeyControl::GetHotKey() {
    log_.Add("HotKey" + std::to_string(slot_) + ".GetHotKey");
    return word;
}

FakeWindow::FakeWindow(CallLog& log) : log_(log) {
    // Slots count from 1, so the control of slot n sits at index n - 1; they share the window's
    // log, which keeps the order of calls across controls.
    for (int slot = 1; slot <= kSlotCount; ++slot) controls.push_back(std::make_unique<FakeHotKeyControl>(log, slot));
}

void FakeWindow::SetEditText(int slot, const Text& text) {
    log_.Add("Edit" + std::to_string(slot) + ".SetText(" + U8(text) + ")");
    // The slot must be 1 or more, since slot 0 would wrap round to a huge index.
    edits[static_cast<std::size_t>(slot - 1)] = text;
}

void FakeWindow::SetCaption(const Text& text) {
    log_.Add("Form1.SetCaption(" + U8(text) + ")");
    caption = text;
}

void FakeWindow::SetPageCaption(int page, const Text& text) {
    log_.Add("TabSheet" + std::to_string(page) + ".SetCaption(" + U8(text) + ")");
}

void FakeWindow::ShowWindow(int command) { log_.Add("Form1.ShowWindow(" + std::to_string(command) + ")"); }
void FakeWindow::Close() { log_.Add("Form1.Close"); }

void FakeAppWindow::ShowWindow(int command) { log_.Add("App.ShowWindow(" + std::to_string(command) + ")"); }
std::uint32_t FakeAppWindow::GetExStyle() {
    log_.Add("App.GetExStyle");
    return exStyle;
}
void FakeAppWindow::SetExStyle(std::uint32_t style) {
    log_.Add("App.SetExStyle(" + Hex(style) + ")");
    exStyle = style;
}
void FakeAppWindow::SetForeground() { log_.Add("App.SetForeground"); }

void FakeTray::SetHint(const Text& hint) { log_.Add("Tray.SetHint(" + U8(hint) + ")"); }
void FakeTray::SetVisible(bool visible) { log_.Add(std::string("Tray.SetVisible(") + (visible ? "1" : "0") + ")"); }
ScreenPoint FakeTray::CursorPos() {
    log_.Add("Tray.CursorPos(" + std::to_string(cursor.x) + "," + std::to_string(cursor.y) + ")");
    return cursor;
}
int FakeTray::PopupMenu(ScreenPoint at) {
    log_.Add("Tray.PopupMenu(" + std::to_string(at.x) + "," + std::to_string(at.y) + ")");
    // The choice is set in advance and returned at once, so no menu waits for input.
    return choice;
}

// ---- the desktop ----------------------------------------------------------------------------------------

Desktop::Desktop() = default;

void Desktop::WithSettingsFile(std::vector<std::pair<Text, Text>> lines) {
    files.attributes = {true, 0x20, 0};
    // Without this flag the profile ignores its lines and answers with defaults.
    profile.exists = true;
    profile.lines = std::move(lines);
}

void Desktop::Create() {
    form.ControlsCreated();
    // Only FormCreate goes through Run; ControlsCreated is called directly, before it.
    Run([&] { form.FormCreate(); });
}

}  // namespace vostrel::testing
