/*
 * Carries the program logic's requests through to Win32 and turns the results into bools, error
 * codes or small result structs. Hotkeys, message dispatch and the shell use the main window,
 * while the clipboard and the error box use the application window. Handles are read at each call,
 * so the main window must exist before a hotkey is registered. Apart from these references, the
 * only state kept is the clipboard's last error code, which a failed open, empty or close stores
 * and LastErrorMessage later turns into text.
 */
#include "win32/services.h"

#include <iterator>
#include <vector>

#include "win32/app_window.h"
#include "win32/clipboard_text.h"
#include "win32/main_window.h"

namespace vostrel::win32 {

// ---- hotkeys and atoms ---------------------------------------------------------------------------

bool HotKeyService::RegisterHotKey(std::int32_t id, std::uint32_t modifiers, std::uint32_t key) {
    // With a null handle the system would post WM_HOTKEY to the thread's queue for no window, and
    // MainWindow::HandleMessage would not get it.
    return ::RegisterHotKey(window_.Handle(), id, modifiers, key) != FALSE;
}

bool HotKeyService::UnregisterHotKey(std::int32_t id) { return ::UnregisterHotKey(window_.Handle(), id) != FALSE; }

std::uint16_t AtomTable::GlobalAddAtom(TextView name) {
    // A view need not end in a zero, which the system call requires, hence the copy.
    const Text terminated(name);
    return ::GlobalAddAtomW(Wide(terminated));
}

// The system counts references: an atom added twice goes only after two deletes. The call returns
// zero in any case.
std::uint16_t AtomTable::GlobalDeleteAtom(std::uint16_t atom) { return ::GlobalDeleteAtom(atom); }

// ---- clipboard ----------------------------------------------------------------------------------

bool Clipboard::Failed() {
    // Runs as the right side of || straight after the failed call; a success skips it and leaves
    // the older code in place.
    lastError_ = ::GetLastError();
    return false;
}

bool Clipboard::OpenClipboard() { return ::OpenClipboard(owner_.Handle()) != FALSE || Failed(); }

bool Clipboard::EmptyClipboard() { return ::EmptyClipboard() != FALSE || Failed(); }

bool Clipboard::CloseClipboard() { return ::CloseClipboard() != FALSE || Failed(); }

Text Clipboard::LastErrorMessage() {
    wchar_t buffer[512];
    // System messages may hold placeholders such as %1; with no arguments passed, they must be
    // left unexpanded.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          lastError_, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    return FromWide(buffer, length);
}

ClipboardTextResult Clipboard::SetUnicodeText(TextView text, bool emptyFirst) {
    return SetClipboardText(text, emptyFirst);
}

// ---- keys and messages --------------------------------------------------------------------------

void KeyInjector::KeybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extraInfo) {
    ::keybd_event(vk, scan, flags, extraInfo);
}

// Handlers run inside this call, so a hotkey or the closing of the window may be handled before
// the caller continues.
void MessagePump::ProcessMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The main loop must still see it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            // Going on would fetch the reposted WM_QUIT again, without end.
            return;
        }
        if (!window_.DialogMessage(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

// ---- settings file ------------------------------------------------------------------------------

std::uint32_t ProfileService::GetPrivateProfileString(const char16_t* section, const char16_t* key,
                                                      const char16_t* defaultValue, char16_t* buffer,
                                                      std::uint32_t size, const Text& path) {
    // The size counts characters, including the terminating zero: with 256, a result of 255 may
    // mean a value cut short.
    return ::GetPrivateProfileStringW(Wide(section), Wide(key), Wide(defaultValue), Wide(buffer), size, Wide(path));
}

bool ProfileService::WritePrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* value,
                                               const Text& path) {
    // Three nulls only ask the system to flush its cache, so no file is created for them.
    const bool flushOnly = section == nullptr && key == nullptr && value == nullptr;
    if (!flushOnly && ::GetFileAttributesW(Wide(path)) == INVALID_FILE_ATTRIBUTES) {
        // A new file: UTF-16LE, marked by its byte-order mark. CREATE_NEW leaves alone a
        // file that appeared in the meantime; a file that cannot be made here is left to
        // the write below to report.
        UniqueFile file(::CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        if (file) {
            static constexpr BYTE kByteOrderMark[] = {0xFF, 0xFE};
            DWORD written = 0;
            ::WriteFile(file.Get(), kByteOrderMark, sizeof kByteOrderMark, &written, nullptr);
        }
    }
    // The new file was opened without sharing, so its handle has to be closed by the end of the
    // block above, before the system opens the file itself.
    return ::WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(path)) != FALSE;
}

FileAttributes FileSystem::GetFileAttributes(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileAttributes{false, 0, ::GetLastError()};
    return FileAttributes{true, attributes, 0};
}

std::uint32_t FileSystem::OpenForReading(const Text& path) {
    UniqueFile file(::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // The error code is read before the file's destructor runs, so closing cannot change it.
    return file ? 0 : ::GetLastError();
}

// Reads the directory entry, not the file, so it can succeed where another program's lock prevents
// opening. Wildcards in the path would be matched.
FileAttributes FileSystem::FindFirstFile(const Text& path) {
    WIN32_FIND_DATAW found{};
    UniqueFind search(::FindFirstFileW(Wide(path), &found));
    if (!search) return FileAttributes{false, 0, ::GetLastError()};
    return FileAttributes{true, found.dwFileAttributes, 0};
}

Text Module::ModuleFileName() {
    // MAX_PATH and its terminating zero at first; more for a longer path.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return Text();
        // A cut path returns the full buffer size. With 261 elements, 260 characters fit, while
        // 261 means cut and the buffer grows to 522.
        if (length < buffer.size()) return FromWide(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// ---- shell and error box -------------------------------------------------------------------------

void Shell::ShellExecute(const Text& address, int showCommand) {
    ::ShellExecuteW(window_.Handle(), nullptr, Wide(address), nullptr, nullptr, showCommand);
}

void ErrorDialog::ShowError(const Text& caption, const Text& text) {
    // GetActiveWindow knows only the windows of this thread: ours.
    HWND owner = ::GetActiveWindow();
    // No window of ours is active when, for example, a hotkey was pressed in another program.
    if (owner == nullptr) owner = owner_.Handle();
    ::MessageBoxW(owner, Wide(text), Wide(caption), MB_ICONERROR | MB_OK);
}

}  // namespace vostrel::win32
