// The small interfaces through which the program's logic talks to the system.
// The core owns them; each platform backend implements them by translating to its
// own services (Win32, X11/Qt). No OS header is included anywhere in the core.
//
// All text is UTF-16 (char16_t). Every numeric constant below is the Windows value:
// stored hotkeys are Windows key codes on every platform, and a backend for another
// system translates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

using Text = std::u16string;
using TextView = std::u16string_view;

// ---- constants shared with the system services ------------------------------------

// Modifier flags of the hotkey service (RegisterHotKey's fsModifiers).
inline constexpr std::uint32_t kModAlt = 0x0001;
inline constexpr std::uint32_t kModControl = 0x0002;
inline constexpr std::uint32_t kModShift = 0x0004;

// Key events.
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;  // KEYEVENTF_KEYUP
inline constexpr std::uint8_t kVkShift = 0x10;
inline constexpr std::uint8_t kVkControl = 0x11;
inline constexpr std::uint8_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint8_t kVkInsert = 0x2D;
inline constexpr std::uint8_t kVkDigit1 = 0x31;
inline constexpr std::uint8_t kVkV = 0x56;


// Window show commands and the extended style bit used by the program.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShow = 5;
inline constexpr std::uint32_t kWsExToolWindow = 0x00000080;

// File attributes and error codes of the existence test.
inline constexpr std::uint32_t kFileAttributeDirectory = 0x0010;
inline constexpr std::uint32_t kFileAttributeArchive = 0x0020;  // a plain file
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x0400;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorInvalidName = 123;

// The notification area shows at most this many characters of the icon's hint.
inline constexpr std::size_t kTrayHintLength = 127;

// Hotkey-entry control messages' parameters.
inline constexpr std::uint16_t kHkcombNone = 0x0001;  // no modifier
inline constexpr std::uint16_t kHkcombS = 0x0002;     // Shift alone

// ---- the services -----------------------------------------------------------------

// System-wide hotkeys delivered to the main window under an identifier.
class IHotKeyService {
public:
    virtual ~IHotKeyService() = default;
    virtual bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) = 0;
    virtual bool UnregisterHotKey(std::int32_t id) = 0;
};

// The global atom table: string atoms with a reference count per name.
class IAtomTable {
public:
    virtual ~IAtomTable() = default;
    virtual std::uint16_t GlobalAddAtom(TextView name) = 0;
    // Returns 0 on success (as the system call does).
    virtual std::uint16_t GlobalDeleteAtom(std::uint16_t atom) = 0;
};

// What became of a text handed to the clipboard.
enum class ClipboardTextResult {
    Taken,
    NoMemory,  // its data could not be made: the clipboard was not touched
    Refused,   // the clipboard did not take it
    Busy,      // the clipboard could not be had in time, as when it cannot be opened;
               // LastErrorMessage says why
};

// The clipboard, always opened for the hidden application window.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual bool OpenClipboard() = 0;
    virtual bool EmptyClipboard() = 0;
    virtual bool CloseClipboard() = 0;
    // The system's message text for the last error code (GetLastError).
    virtual Text LastErrorMessage() = 0;
    // Hands the text, with its terminating zero, to the open clipboard as its one
    // CF_UNICODETEXT item. With emptyFirst the clipboard is emptied once the item's data
    // exists, right before it is handed over.
    virtual ClipboardTextResult SetUnicodeText(TextView text, bool emptyFirst) = 0;
};

// Synthesized key events for whatever has the keyboard focus.
class IKeyInjector {
public:
    virtual ~IKeyInjector() = default;
    virtual void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                            std::uintptr_t extraInfo) = 0;
};

// What the desktop tells of the application whose window has the keyboard focus.
struct FocusedApplication {
    // Its names, as the desktop gives them: on X11 the instance and class of WM_CLASS,
    // under Wayland the app_id. None where the desktop does not tell.
    std::vector<Text> names;
    // Its desktop entry lists it among the terminal emulators.
    bool terminalEmulator = false;
    // A window that has the focus, of which the desktop tells neither names nor kind (a
    // Wayland window on GNOME): a terminal as likely as a text field.
    bool kindUnknown = false;
};

// The window that has the keyboard focus, as far as the paste keystroke depends on it.
class IPasteTarget {
public:
    virtual ~IPasteTarget() = default;
    // The application whose window has the focus; nothing where the desktop does not
    // tell, or where every window pastes on Ctrl+V (Windows).
    virtual FocusedApplication Focused() = 0;
    // Returns once the focused application has had its look at the clipboard's new
    // contents, or after a short while: a GTK terminal asks for the clipboard's formats
    // as soon as it changes, and drops a paste that comes while that question is open.
    virtual void AwaitClipboardReader() = 0;
    // Puts the text in the primary selection too, for the terminals that paste from it;
    // false when it could not be put there.
    virtual bool SetPrimarySelection(TextView text) = 0;
};

// The user-interface thread's message queue.
class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    // Dispatch every waiting message, to any window of the program, until none is left.
    virtual void ProcessMessages() = 0;
};

// The profile-string service for INI files.
class IProfileService {
public:
    virtual ~IProfileService() = default;
    // Copies at most size - 1 code units and a terminating zero into buffer; returns the
    // number of code units copied (size - 1 when the value was cut).
    virtual std::uint32_t GetPrivateProfileString(const char16_t* section, const char16_t* key,
                                                  const char16_t* defaultValue, char16_t* buffer,
                                                  std::uint32_t size, const Text& path) = 0;
    // section, key and value may all be nullptr: then pending changes are flushed.
    virtual bool WritePrivateProfileString(const char16_t* section, const char16_t* key,
                                           const char16_t* value, const Text& path) = 0;
};

// What the existence test of the settings file needs from the file system.
struct FileAttributes {
    bool ok = false;             // the attributes could be read
    std::uint32_t attributes = 0;
    std::uint32_t error = 0;     // the system's error code when !ok
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    virtual FileAttributes GetFileAttributes(const Text& path) = 0;
    // Opens the entry for reading (sharing read) and closes it at once; returns 0 when it
    // opened, else the system's error code.
    virtual std::uint32_t OpenForReading(const Text& path) = 0;
    // A search for that one name: the entry's attributes, ok = false when none was found.
    virtual FileAttributes FindFirstFile(const Text& path) = 0;
    // Whether this user may create a file in the folder (path ends with its delimiter).
    virtual bool CanCreateFilesIn(const Text& folder) = 0;
};

// The executable's own location.
class IModule {
public:
    virtual ~IModule() = default;
    virtual Text ModuleFileName() = 0;
    // The characters after which the directory part of a path ends ("\\:" on Windows).
    virtual TextView PathDelimiters() = 0;
    // The user's own folder for programs' settings (on Linux $XDG_CONFIG_HOME, else
    // ~/.config), used when the program cannot keep its settings beside itself. Empty
    // where the settings always live beside the executable (Windows).
    virtual Text UserConfigFolder() = 0;
    // Whether the program may keep its settings beside itself when it finds them there or
    // may write there. False for a program installed by a package: its folder is the
    // system's, shared by every user, and its settings are each user's own.
    virtual bool MayKeepSettingsBesideItself() = 0;
};

// Opening an address with its default handler, owned by the main window.
class IShell {
public:
    virtual ~IShell() = default;
    virtual void ShellExecute(const Text& address, int showCommand) = 0;
};

// The application's default error dialog: error icon, one OK button.
class IErrorDialog {
public:
    virtual ~IErrorDialog() = default;
    virtual void ShowError(const Text& caption, const Text& text) = 0;
};

// The system's hotkey-entry control behind one hotkey field.
class IHotKeyControl {
public:
    virtual ~IHotKeyControl() = default;
    virtual void SetRules(std::uint16_t invalidCombinations, std::uint16_t modifiers) = 0;
    virtual void SetHotKey(std::uint16_t word) = 0;
    virtual std::uint16_t GetHotKey() = 0;
};

// The main window's fields and state, as the handlers see them.
class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    virtual IHotKeyControl& HotKeyControl(int slot) = 0;  // slot 1..5
    virtual Text EditText(int slot) = 0;                   // Edit1..Edit5
    virtual void SetEditText(int slot, const Text& text) = 0;
    virtual Text SoftVerText() = 0;                        // the hidden Edit_SoftVer
    virtual bool CheckBoxChecked(int box) = 0;             // CheckBox1..CheckBox4
    virtual void SetCaption(const Text& caption) = 0;
    virtual Text Caption() = 0;
    virtual void SetPageCaption(int page, const Text& caption) = 0;  // TabSheet1, TabSheet2
    virtual void ShowWindow(int command) = 0;
    virtual void Close() = 0;
};

// The hidden top-level window of the application object.
class IApplicationWindow {
public:
    virtual ~IApplicationWindow() = default;
    virtual void ShowWindow(int command) = 0;
    virtual std::uint32_t GetExStyle() = 0;
    virtual void SetExStyle(std::uint32_t style) = 0;
    virtual void SetForeground() = 0;
};

// A point on the screen, in the system's screen coordinates.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// The notification-area icon and its pop-up menu.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    virtual void SetHint(const Text& hint) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Where the mouse cursor is now.
    virtual ScreenPoint CursorPos() = 0;
    // Opens the menu modally with its top-left corner at the point; returns the chosen
    // item 1..4 (N1..N4), or 0.
    virtual int PopupMenu(ScreenPoint at) = 0;
};

// Everything the program's logic uses, handed to it by the backend.
struct System {
    IHotKeyService& hotKeys;
    IAtomTable& atoms;
    IClipboard& clipboard;
    IKeyInjector& keys;
    IPasteTarget& pasteTarget;
    IMessagePump& pump;
    IProfileService& profile;
    IFileSystem& files;
    IModule& module;
    IShell& shell;
    IErrorDialog& errors;
    IMainWindow& window;
    IApplicationWindow& appWindow;
    ITrayIcon& tray;
};

}  // namespace vostrel
