// Fakes of every system interface. Each writes its calls into one ordered log, so a
// test can state the exact order of system calls across services.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/system.h"
#include "core/unit1.h"

namespace vostrel::testing {

struct CallLog {
    std::vector<std::string> calls;
    void Add(std::string call) { calls.push_back(std::move(call)); }
    // The calls that start with any of the prefixes, in order.
    std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const;
    void Clear() { calls.clear(); }
};

std::string Hex(unsigned value);
// A name for a case of a table, as ctest shows it: letters, digits and underscores, the
// other characters spelt out.
std::string CaseName(std::string_view text);

// Registrations as the system keeps them: a key combination belongs to at most one
// registration, and one identifier can hold several (different) combinations.
class FakeHotKeys : public IHotKeyService {
public:
    explicit FakeHotKeys(CallLog& log) : log_(log) {}
    bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    bool UnregisterHotKey(std::int32_t id) override;

    struct Registration { std::int32_t id; std::uint32_t modifiers; std::uint32_t key; };
    std::vector<Registration> registrations;
    // The identifier that a press of the combination would be delivered with.
    std::optional<std::int32_t> Owner(std::uint32_t modifiers, std::uint32_t key) const;

private:
    CallLog& log_;
};

// The global atom table with a reference count per name.
class FakeAtoms : public IAtomTable {
public:
    explicit FakeAtoms(CallLog& log) : log_(log) {}
    std::uint16_t GlobalAddAtom(TextView name) override;
    std::uint16_t GlobalDeleteAtom(std::uint16_t atom) override;

    int References(const std::string& name) const;
    std::map<std::string, std::pair<std::uint16_t, int>> table;  // name -> atom, references
    std::uint16_t next = 0xC000;
    bool full = false;  // the table refuses new names

private:
    CallLog& log_;
};

class FakeClipboard : public IClipboard {
public:
    explicit FakeClipboard(CallLog& log) : log_(log) {}
    bool OpenClipboard() override;
    bool EmptyClipboard() override;
    bool CloseClipboard() override;
    Text LastErrorMessage() override;
    ClipboardTextResult SetUnicodeText(TextView text, bool emptyFirst) override;

    // Failure switches: the n-th OpenClipboard call (1-based) fails; 0 never.
    int failOpenAt = 0;
    bool refuseData = false;
    bool failAlloc = false;
    bool notTakenInTime = false;  // the text is not taken: the clipboard could not be had
    Text errorMessage = u"Access is denied.\r\n";

    bool isOpen = false;
    std::optional<Text> contents;  // the text item
    int openCalls = 0;

private:
    CallLog& log_;
};

class FakeKeys : public IKeyInjector {
public:
    explicit FakeKeys(CallLog& log) : log_(log) {}
    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) override;

private:
    CallLog& log_;
};

// The focused window: the names it gives, and the primary selection.
class FakePasteTarget : public IPasteTarget {
public:
    explicit FakePasteTarget(CallLog& log) : log_(log) {}
    FocusedApplication Focused() override;
    void AwaitClipboardReader() override;
    bool SetPrimarySelection(TextView text) override;
    FocusedApplication application;  // what Focused answers
    bool refusePrimary = false;
    std::optional<Text> primary;

private:
    CallLog& log_;
};

class FakePump : public IMessagePump {
public:
    explicit FakePump(CallLog& log) : log_(log) {}
    void ProcessMessages() override;
    // Messages waiting in the queue: each runs once, inside the next ProcessMessages.
    std::vector<std::function<void()>> waiting;

private:
    CallLog& log_;
};

// The profile service, as Windows reads and writes: names without regard to case,
// values trimmed and one pair of matching quotes removed, cut to the buffer.
class FakeProfile : public IProfileService {
public:
    explicit FakeProfile(CallLog& log) : log_(log) {}
    std::uint32_t GetPrivateProfileString(const char16_t* section, const char16_t* key,
                                          const char16_t* defaultValue, char16_t* buffer,
                                          std::uint32_t size, const Text& path) override;
    bool WritePrivateProfileString(const char16_t* section, const char16_t* key,
                                   const char16_t* value, const Text& path) override;

    // The file: keys of the one section, in the order they were first written.
    std::vector<std::pair<Text, Text>> lines;
    bool exists = false;
    int refuseFromWrite = 0;  // the n-th write (1-based) and all after it are refused; 0 never
    int writes = 0;
    std::optional<Text> Raw(const Text& key) const;
    void Put(const Text& key, const Text& raw);

private:
    CallLog& log_;
};

class FakeFiles : public IFileSystem {
public:
    explicit FakeFiles(CallLog& log) : log_(log) {}
    FileAttributes GetFileAttributes(const Text& path) override;
    std::uint32_t OpenForReading(const Text& path) override;
    FileAttributes FindFirstFile(const Text& path) override;
    bool CanCreateFilesIn(const Text& folder) override;

    FileAttributes attributes{false, 0, kErrorFileNotFound};
    std::uint32_t openError = 0;
    FileAttributes found{false, 0, 0};
    bool writable = true;

private:
    CallLog& log_;
};

// The program's location. Logs its calls only when given a log (the form's tests state
// the other services' calls alone).
class FakeModule : public IModule {
public:
    explicit FakeModule(CallLog* log = nullptr) : log_(log) {}
    Text ModuleFileName() override;
    TextView PathDelimiters() override { return delimiters; }
    Text UserConfigFolder() override;
    bool MayKeepSettingsBesideItself() override;
    Text fileName = u"C:\\Tools\\Vostrel\\vostrel.exe";
    Text delimiters = u"\\:";
    Text userConfigFolder;  // none, as on Windows
    bool mayKeepSettingsBesideItself = true;  // false: installed by a package

private:
    CallLog* log_;
};

class FakeShell : public IShell {
public:
    explicit FakeShell(CallLog& log) : log_(log) {}
    void ShellExecute(const Text& address, int showCommand) override;

private:
    CallLog& log_;
};

class FakeErrors : public IErrorDialog {
public:
    explicit FakeErrors(CallLog& log) : log_(log) {}
    void ShowError(const Text& caption, const Text& text) override;
    std::vector<std::string> shown;  // texts

private:
    CallLog& log_;
};

class FakeHotKeyControl : public IHotKeyControl {
public:
    FakeHotKeyControl(CallLog& log, int slot) : log_(log), slot_(slot) {}
    void SetRules(std::uint16_t invalid, std::uint16_t modifiers) override;
    void SetHotKey(std::uint16_t word) override;
    std::uint16_t GetHotKey() override;

    // What the user does: types a combination the control shows as this word.
    void Type(std::uint16_t typed) { word = typed; }
    std::uint16_t word = 0;
    std::uint16_t rulesModifiers = 0;

private:
    CallLog& log_;
    int slot_;
};

class FakeWindow : public IMainWindow {
public:
    explicit FakeWindow(CallLog& log);
    IHotKeyControl& HotKeyControl(int slot) override { return *controls[static_cast<std::size_t>(slot - 1)]; }
    Text EditText(int slot) override { return edits[static_cast<std::size_t>(slot - 1)]; }
    void SetEditText(int slot, const Text& text) override;
    Text SoftVerText() override { return softVer; }
    bool CheckBoxChecked(int box) override { return checks[static_cast<std::size_t>(box - 1)]; }
    void SetCaption(const Text& text) override;
    Text Caption() override { return caption; }
    void SetPageCaption(int page, const Text& text) override;
    void ShowWindow(int command) override;
    void Close() override;

    std::vector<std::unique_ptr<FakeHotKeyControl>> controls;
    std::vector<Text> edits{u"Edit1", u"Edit2", u"Edit3", u"Edit4", u"Edit5"};
    std::vector<bool> checks{false, false, false, false};
    Text softVer = kVersionText;
    Text caption;

private:
    CallLog& log_;
};

class FakeAppWindow : public IApplicationWindow {
public:
    explicit FakeAppWindow(CallLog& log) : log_(log) {}
    void ShowWindow(int command) override;
    std::uint32_t GetExStyle() override;
    void SetExStyle(std::uint32_t style) override;
    void SetForeground() override;
    std::uint32_t exStyle = 0;

private:
    CallLog& log_;
};

class FakeTray : public ITrayIcon {
public:
    explicit FakeTray(CallLog& log) : log_(log) {}
    void SetHint(const Text& hint) override;
    void SetVisible(bool visible) override;
    ScreenPoint CursorPos() override;
    int PopupMenu(ScreenPoint at) override;
    int choice = 0;
    ScreenPoint cursor{};

private:
    CallLog& log_;
};

// All fakes over one log, and the form on top of them.
struct Desktop {
    CallLog log;
    FakeHotKeys hotKeys{log};
    FakeAtoms atoms{log};
    FakeClipboard clipboard{log};
    FakeKeys keys{log};
    FakePasteTarget pasteTarget{log};
    FakePump pump{log};
    FakeProfile profile{log};
    FakeFiles files{log};
    FakeModule module;
    FakeShell shell{log};
    FakeErrors errors{log};
    FakeWindow window{log};
    FakeAppWindow appWindow{log};
    FakeTray tray{log};
    System system{hotKeys, atoms, clipboard, keys, pasteTarget, pump, profile, files, module,
                  shell, errors, window, appWindow, tray};
    TForm1 form{system};

    Desktop();
    // The settings file exists (for the existence test and the profile service).
    void WithSettingsFile(std::vector<std::pair<Text, Text>> lines);
    // Runs a handler as the backend's dispatch does.
    template <class F>
    void Run(F&& handler) { form.Dispatch(std::forward<F>(handler)); }
    // Creation as the backend does it: controls, then FormCreate through the dispatch.
    void Create();
};

}  // namespace vostrel::testing
