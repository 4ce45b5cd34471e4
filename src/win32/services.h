// The system services of the program's logic, each a thin translation to Win32.
#pragma once

#include "win32/win32_base.h"

namespace vostrel::win32 {

class ApplicationWindow;
class MainWindow;

// System-wide hotkeys, delivered to the main window.
class HotKeyService final : public IHotKeyService {
public:
    explicit HotKeyService(MainWindow& window) : window_(window) {}
    bool RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override;
    bool UnregisterHotKey(std::int32_t id) override;

private:
    MainWindow& window_;
};

class AtomTable final : public IAtomTable {
public:
    std::uint16_t GlobalAddAtom(TextView name) override;
    std::uint16_t GlobalDeleteAtom(std::uint16_t atom) override;
};

// The clipboard, opened for the application window. The error code of a failed call is
// kept at once, before any other call can change it.
class Clipboard final : public IClipboard {
public:
    explicit Clipboard(ApplicationWindow& owner) : owner_(owner) {}
    bool OpenClipboard() override;
    bool EmptyClipboard() override;
    bool CloseClipboard() override;
    Text LastErrorMessage() override;
    ClipboardTextResult SetUnicodeText(TextView text, bool emptyFirst) override;

private:
    bool Failed();  // keeps GetLastError, returns false

    ApplicationWindow& owner_;
    DWORD lastError_ = ERROR_SUCCESS;
};

class KeyInjector final : public IKeyInjector {
public:
    void KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) override;
};

// Every Windows application, its terminals included (the console, Windows Terminal),
// pastes on Ctrl+V: the focus needs no asking, and there is no primary selection.
class CtrlVEverywhere final : public IPasteTarget {
public:
    FocusedApplication Focused() override { return {}; }
    void AwaitClipboardReader() override {}
    bool SetPrimarySelection(TextView) override { return false; }
};

// Dispatches what waits in the thread's queue, with the main window's keyboard
// navigation, as the main loop does.
class MessagePump final : public IMessagePump {
public:
    explicit MessagePump(MainWindow& window) : window_(window) {}
    void ProcessMessages() override;

private:
    MainWindow& window_;
};

// The profile-string service. A settings file that does not exist yet is created as
// UTF-16LE (just the byte-order mark) right before the first write: a file that the
// service creates itself is in the ANSI code page, which loses the Chinese section and
// key names on most systems. An existing file keeps its encoding.
class ProfileService final : public IProfileService {
public:
    std::uint32_t GetPrivateProfileString(const char16_t* section, const char16_t* key,
                                          const char16_t* defaultValue, char16_t* buffer, std::uint32_t size,
                                          const Text& path) override;
    bool WritePrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* value,
                                   const Text& path) override;
};

class FileSystem final : public IFileSystem {
public:
    FileAttributes GetFileAttributes(const Text& path) override;
    std::uint32_t OpenForReading(const Text& path) override;
    FileAttributes FindFirstFile(const Text& path) override;
    // Not asked on Windows (the module reports no user folder): the settings stay beside
    // the executable.
    bool CanCreateFilesIn(const Text&) override { return true; }
};

class Module final : public IModule {
public:
    Text ModuleFileName() override;
    TextView PathDelimiters() override { return u"\\:"; }
    // None: the Windows program keeps its settings beside itself.
    Text UserConfigFolder() override { return Text(); }
    bool MayKeepSettingsBesideItself() override { return true; }
};

// Opens addresses with their default handler, owned by the main window.
class Shell final : public IShell {
public:
    explicit Shell(MainWindow& window) : window_(window) {}
    void ShellExecute(const Text& address, int showCommand) override;

private:
    MainWindow& window_;
};

// The error box: owned by our active window, else by the application window.
class ErrorDialog final : public IErrorDialog {
public:
    explicit ErrorDialog(ApplicationWindow& owner) : owner_(owner) {}
    void ShowError(const Text& caption, const Text& text) override;

private:
    ApplicationWindow& owner_;
};

}  // namespace vostrel::win32
