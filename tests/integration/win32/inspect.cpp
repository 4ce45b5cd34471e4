// The integration tests' inspector: run under the same Wine prefix as vostrel.exe, it looks at
// and drives the running program's windows from outside, as the user or another program would.
//
//   vostrel_inspect.exe [--wait SECONDS] [--desktop NAME] COMMAND [ARGS...]
//
// Every command prints one line of JSON (UTF-8) and exits 0; a failure prints
// {"error": "..."} and exits 1. --wait keeps looking for the window that the command needs
// (the main window, or the message box) for up to SECONDS. --desktop works in the desktop
// NAME (one that `explorer /desktop=NAME,...` made) instead of the inspector's own: windows
// are looked for there, and `run` starts its program there. Text arguments are taken as
// they are, or as hex-encoded UTF-8 when they start with "hex:".
//
//   vostrel_inspect.exe [--desktop NAME] serve
//
// answers one command after another, read from standard input: each line holds the seconds
// to wait (as --wait gives them) and the command's arguments, each as hex-encoded UTF-8,
// separated by single spaces. Each answer is the command's line of JSON, then "#exit 0",
// or "#exit 1" where the command failed; at the end of the input it ends. A look costs a
// line then, not a Wine process (about half a second of the machine). `run` is not served.
//
// Commands on the main window (found by its caption, which the environment variable
// VOSTREL_MAIN_CAPTION gives):
//   window                   its handle, process, caption, visibility, styles, rectangles
//   controls                 every child window: id, class, text, visibility, rectangle in
//                            the client area, check state of buttons, word of hotkey fields
//   text ID                  a control's text
//   set-text ID TEXT         replaces a control's text (WM_SETTEXT)
//   hotkey ID                a hotkey field's word (HKM_GETHOTKEY)
//   set-hotkey ID WORD       sets a hotkey field's word (HKM_SETHOTKEY), as typing would
//   click ID                 BM_CLICK on a button or check box; reports "done" when its
//                            handler returned within 2 s, "pending" when it is still running
//                            (a modal message box, for one)
//   focus                    the control of the main window's thread that has the keyboard
//                            focus: its id (0 when the focus is on no control of it)
//   close                    posts WM_CLOSE, as the title bar's close button does
//   process-windows          the top-level windows of the program's process, hidden included
// Other commands:
//   windows TITLE            every top-level window with that caption
//   child-text TITLE CLASS   the text (WM_GETTEXT) of the first child window of class CLASS
//                            in the top-level window captioned TITLE: what another
//                            program's edit control holds
//   msgbox                   the message box captioned "Vostrel": text, owner, buttons
//   msgbox-ok                presses its OK button
//   menus                    the pop-up menus on screen (class "#32768"): their rectangles
//   hotkey-free MODS VK      whether RegisterHotKey(MODS, VK) succeeds here (then released
//                            at once): false means another program holds the combination
//   clipboard                the clipboard's formats and its CF_UNICODETEXT, with the size of
//                            that block in bytes
//   set-clipboard TEXT       puts TEXT on the clipboard as CF_UNICODETEXT, prints {"ok": true}
//   hold-clipboard SECONDS   opens the clipboard, prints {"held": true}, keeps it open for
//                            SECONDS, then closes it
//   hold-event NAME SECONDS  creates an event object named NAME, prints {"held": true},
//                            keeps it for SECONDS: the name is then taken by an object of
//                            another kind than a mutex
//   attrib PATH [+r|-r]      a file's attributes, after setting or clearing read-only
//   hold-file PATH SECONDS   opens a file for reading and lets others only read it, so that
//                            nobody can write it (also not a process running as root);
//                            prints {"held": true}, keeps it open for SECONDS
//   record-args FILE [ARG...] appends one JSON line to FILE: the arguments it was given after
//                            FILE, and the show command it was started with (-1 for none).
//                            Registered as the shell's command for web addresses, it records
//                            what the shell was asked to open
//   broadcast NAME           registers the window message NAME and sends it to every
//                            top-level window, as the system does with "TaskbarCreated"
//                            when the taskbar is re-created; returns once all have handled it
//   tray-forget              removes the program's notification-area icons from the
//                            notification area, as a shell that restarts loses them: tries
//                            NIM_DELETE for every top-level window of the program's process
//                            and the icon IDs 0 to 1023; lists what it removed
//   tree CLASS               every top-level window of class CLASS and all windows below
//                            it, in the order of the window tree ("depth" 0 for the
//                            top-level ones): what the shell's taskbar is made of
//   run PROGRAM [ARG...]     starts PROGRAM (in the --desktop desktop, if given), waits for
//                            it to end and exits with its exit code; prints {"exit": code}
#include <windows.h>
#include <shellapi.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/control_ids.h"
#include "utf8.h"

namespace {

constexpr wchar_t kErrorBoxCaption[] = L"Vostrel";

// The main window's caption, as the tests expect it.
std::wstring MainCaption() {
    wchar_t caption[256] = {};
    const DWORD length = GetEnvironmentVariableW(L"VOSTREL_MAIN_CAPTION", caption, 256);
    return length > 0 && length < 256 ? std::wstring(caption, length) : std::wstring();
}

// ---- output ------------------------------------------------------------------------------

// A JSON string. Characters outside ASCII are written as \u escapes (surrogate pairs stay
// pairs), so the output is exact whatever the console's code page.
std::string Quote(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t c : text) {
        const unsigned code = static_cast<unsigned>(c);
        if (c == L'"') out += "\\\"";
        else if (c == L'\\') out += "\\\\";
        else if (code >= 0x20 && code < 0x7F) out += static_cast<char>(code);
        else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
        }
    }
    return out + "\"";
}

std::string Number(long long value) { return std::to_string(value); }
std::string Bool(bool value) { return value ? "true" : "false"; }
std::string Handle(HWND window) {
    return Number(static_cast<long long>(reinterpret_cast<std::uintptr_t>(window)));
}
std::string Rect(const RECT& r) {
    return "[" + Number(r.left) + "," + Number(r.top) + "," + Number(r.right - r.left) + "," +
           Number(r.bottom - r.top) + "]";
}

void Print(const std::string& line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
    FlushFileBuffers(GetStdHandle(STD_OUTPUT_HANDLE));
}

struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure{message}; }

// ---- arguments ---------------------------------------------------------------------------

// UTF-8 text written in hex digits.
std::wstring FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) Fail("odd hex text");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return FromUtf8(bytes);
}

std::wstring TextArgument(const std::wstring& arg) {
    if (arg.rfind(L"hex:", 0) != 0) return arg;
    return FromHex(ToUtf8(arg.substr(4)));
}

unsigned long NumberArgument(const std::wstring& arg) {
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(arg.c_str(), &end, 0);
    if (arg.empty() || *end != L'\0') Fail("not a number: " + ToUtf8(arg));
    return value;
}

// ---- windows -----------------------------------------------------------------------------

double g_waitSeconds = 0;

template <class Find>
HWND WaitFor(Find find, const char* what) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(g_waitSeconds * 1000);
    for (;;) {
        if (HWND window = find()) return window;
        if (GetTickCount64() >= deadline) Fail(std::string("not found: ") + what);
        Sleep(50);
    }
}

HWND MainWindow() {
    static const std::wstring caption = MainCaption();
    return WaitFor([] { return FindWindowW(nullptr, caption.c_str()); }, "main window");
}

HWND ErrorBox() {
    return WaitFor([] { return FindWindowW(L"#32770", kErrorBoxCaption); }, "message box");
}

HWND Control(HWND main, const std::wstring& idArgument) {
    const int id = static_cast<int>(NumberArgument(idArgument));
    // Controls sit on group boxes and pages, so search the whole tree for the ID.
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        main,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (GetDlgCtrlID(child) != s->id) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Fail("no control with id " + std::to_string(id));
    return search.found;
}

std::wstring WindowText(HWND window) {
    // WM_GETTEXT is marshalled between processes; GetWindowTextW would not ask the control.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        Fail("window does not answer");
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &got);
    text.resize(got);
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result))
        Fail("window does not answer");
    return static_cast<LRESULT>(result);
}

// A window's facts as JSON; `extra` adds members of the caller's (",\"name\":value...").
std::string WindowJson(HWND window, const std::string& extra = "") {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT windowRect{}, clientRect{};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return "{\"hwnd\":" + Handle(window) + ",\"pid\":" + Number(pid) +
           ",\"class\":" + Quote(ClassName(window)) + ",\"title\":" + Quote(WindowText(window)) +
           ",\"visible\":" + Bool(IsWindowVisible(window)) + ",\"iconic\":" +
           Bool(IsIconic(window)) + ",\"style\":" + Number(GetWindowLongW(window, GWL_STYLE)) +
           ",\"exstyle\":" + Number(GetWindowLongW(window, GWL_EXSTYLE)) +
           ",\"owner\":" + Handle(GetWindow(window, GW_OWNER)) +
           ",\"rect\":" + Rect(windowRect) + ",\"client\":[" + Number(origin.x) + "," +
           Number(origin.y) + "," + Number(clientRect.right) + "," + Number(clientRect.bottom) +
           "],\"foreground\":" + Bool(GetForegroundWindow() == window) + extra + "}";
}

// ---- commands ----------------------------------------------------------------------------

void Controls() {
    HWND main = MainWindow();
    std::vector<HWND> children;
    EnumChildWindows(
        main,
        [](HWND child, LPARAM param) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    std::string out = "[";
    for (HWND child : children) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
        const std::wstring cls = ClassName(child);
        std::string item = "{\"id\":" + Number(GetDlgCtrlID(child)) + ",\"class\":" + Quote(cls) +
                           ",\"text\":" + Quote(WindowText(child)) +
                           ",\"visible\":" + Bool(IsWindowVisible(child)) +
                           ",\"enabled\":" + Bool(IsWindowEnabled(child)) +
                           ",\"style\":" + Number(GetWindowLongW(child, GWL_STYLE)) +
                           ",\"parent\":" + Number(GetDlgCtrlID(GetParent(child))) +
                           ",\"rect\":" + Rect(r);
        if (_wcsicmp(cls.c_str(), L"Button") == 0)
            item += ",\"checked\":" + Number(Send(child, BM_GETCHECK, 0, 0));
        if (_wcsicmp(cls.c_str(), HOTKEY_CLASSW) == 0)
            item += ",\"hotkey\":" + Number(Send(child, HKM_GETHOTKEY, 0, 0) & 0xFFFF);
        out += (out.size() > 1 ? "," : "") + item + "}";
    }
    Print(out + "]");
}

// The top-level windows of the program's process.
std::vector<HWND> ProgramWindows() {
    DWORD pid = 0;
    GetWindowThreadProcessId(MainWindow(), &pid);
    struct Collect {
        DWORD pid;
        std::vector<HWND> windows;
    } collect{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* c = reinterpret_cast<Collect*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == c->pid) c->windows.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collect));
    return collect.windows;
}

void ProcessWindows() {
    const std::vector<HWND> windows = ProgramWindows();
    std::string out = "[";
    for (HWND window : windows) out += (out.size() > 1 ? "," : "") + WindowJson(window);
    Print(out + "]");
}

void WindowsTitled(const std::wstring& title) {
    std::vector<HWND> found;
    for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, title.c_str()); window;
         window = FindWindowExW(nullptr, window, nullptr, title.c_str()))
        found.push_back(window);
    std::string out = "[";
    for (HWND window : found) out += (out.size() > 1 ? "," : "") + WindowJson(window);
    Print(out + "]");
}

void ChildText(const std::wstring& title, const std::wstring& className) {
    HWND top = WaitFor([&title] { return FindWindowW(nullptr, title.c_str()); }, "window");
    struct Search {
        const std::wstring* className;
        HWND found;
    } search{&className, nullptr};
    EnumChildWindows(
        top,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (_wcsicmp(ClassName(child).c_str(), s->className->c_str()) != 0) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Fail("no child window of class " + ToUtf8(className));
    Print("{\"text\":" + Quote(WindowText(search.found)) + "}");
}

void MessageBoxInfo() {
    HWND box = ErrorBox();
    std::vector<HWND> children;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM param) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    std::wstring text;
    std::string buttons = "[";
    bool icon = false;
    for (HWND child : children) {
        const std::wstring cls = ClassName(child);
        const int id = GetDlgCtrlID(child);
        if (_wcsicmp(cls.c_str(), L"Button") == 0) {
            if (IsWindowVisible(child))
                buttons += (buttons.size() > 1 ? "," : "") + std::string("{\"id\":") + Number(id) +
                           ",\"text\":" + Quote(WindowText(child)) + "}";
        } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
            if (id == 0xFFFF) text = WindowText(child);  // the message box's text
            else if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = true;
        }
    }
    HWND owner = GetWindow(box, GW_OWNER);
    Print("{\"hwnd\":" + Handle(box) + ",\"title\":" + Quote(WindowText(box)) +
          ",\"text\":" + Quote(text) + ",\"buttons\":" + buttons + "]" +
          ",\"icon\":" + Bool(icon) + ",\"owner\":" + Handle(owner) +
          ",\"owner_title\":" + Quote(owner ? WindowText(owner) : std::wstring()) +
          ",\"owner_visible\":" + Bool(owner && IsWindowVisible(owner)) + "}");
}

void MessageBoxOk() {
    HWND box = ErrorBox();
    // The reply comes after the box has gone; posting keeps the inspector free of its loop.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    Print("{\"pressed\":true}");
}

void Menus() {
    std::string out = "[";
    for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu;
         menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) {
        if (!IsWindowVisible(menu)) continue;
        DWORD pid = 0;
        GetWindowThreadProcessId(menu, &pid);
        RECT r{};
        GetWindowRect(menu, &r);
        out += (out.size() > 1 ? "," : "") + std::string("{\"hwnd\":") + Handle(menu) +
               ",\"pid\":" + Number(pid) + ",\"rect\":" + Rect(r) + "}";
    }
    Print(out + "]");
}

void Click(HWND control) {
    DWORD_PTR result = 0;
    const bool done =
        SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_NORMAL, 2000, &result) != 0;
    Print(std::string("{\"click\":\"") + (done ? "done" : "pending") + "\"}");
}

void HotKeyFree(UINT modifiers, UINT key) {
    constexpr int kProbeId = 0xBEEF;
    const bool free = RegisterHotKey(nullptr, kProbeId, modifiers, key) != 0;
    const DWORD error = free ? 0 : GetLastError();
    if (free) UnregisterHotKey(nullptr, kProbeId);
    Print("{\"free\":" + Bool(free) + ",\"error\":" + Number(error) + "}");
}

bool OpenClipboardPatiently() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(50);
    }
    return false;
}

void Clipboard() {
    if (!OpenClipboardPatiently()) Fail("cannot open clipboard");
    std::string formats = "[";
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
        formats += (formats.size() > 1 ? "," : "") + Number(format);
    std::string unicode = "null";
    long long bytes = -1;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        bytes = static_cast<long long>(GlobalSize(data));
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            unicode = Quote(text);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    Print("{\"formats\":" + formats + "],\"unicode\":" + unicode + ",\"bytes\":" + Number(bytes) +
          "}");
}

// Puts the text on the clipboard as CF_UNICODETEXT, as a copy in an application would.
void SetClipboard(const std::wstring& text) {
    if (!OpenClipboardPatiently()) Fail("cannot open clipboard");
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool set = false;
    if (block != nullptr) {
        if (void* data = GlobalLock(block)) {
            std::memcpy(data, text.c_str(), bytes);
            GlobalUnlock(block);
            set = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        if (!set) GlobalFree(block);
    }
    CloseClipboard();
    if (!set) Fail("cannot set the clipboard");
    Print("{\"ok\":true}");
}

void HoldClipboard(unsigned long seconds) {
    if (!OpenClipboardPatiently()) Fail("cannot open clipboard");
    Print("{\"held\":true}");
    Sleep(seconds * 1000);
    CloseClipboard();
}

void HoldFile(const std::wstring& path, unsigned long seconds) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot open: " + std::to_string(GetLastError()));
    Print("{\"held\":true}");
    Sleep(seconds * 1000);
    CloseHandle(file);
}

void HoldEvent(const std::wstring& name, unsigned long seconds) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    if (event == nullptr) Fail("cannot create the event: " + std::to_string(GetLastError()));
    Print("{\"held\":true}");
    Sleep(seconds * 1000);
    CloseHandle(event);
}

void Attributes(const std::wstring& path, const std::wstring& change) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) Fail("no such file: " + ToUtf8(path));
    if (change == L"+r") attributes |= FILE_ATTRIBUTE_READONLY;
    else if (change == L"-r") attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    else if (!change.empty()) Fail("attrib takes +r or -r");
    if (!change.empty() && !SetFileAttributesW(path.c_str(), attributes))
        Fail("SetFileAttributesW failed: " + std::to_string(GetLastError()));
    attributes = GetFileAttributesW(path.c_str());
    Print("{\"attributes\":" + Number(attributes) + ",\"readonly\":" +
          Bool(attributes & FILE_ATTRIBUTE_READONLY) + "}");
}

void RecordArguments(const std::wstring& path, const std::vector<std::wstring>& arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const long long show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    std::string line = "{\"args\":[";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        line += (i ? "," : "") + Quote(arguments[i]);
    line += "],\"show\":" + Number(show) + "}\n";
    // Appended in one write, so that a reader never sees half a line.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("cannot open: " + std::to_string(GetLastError()));
    DWORD written = 0;
    const bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    CloseHandle(file);
    if (!ok) Fail("cannot write: " + std::to_string(GetLastError()));
    Print("{\"recorded\":true}");
}

void Broadcast(const std::wstring& name) {
    const UINT message = RegisterWindowMessageW(name.c_str());
    if (message == 0) Fail("RegisterWindowMessageW failed");
    DWORD_PTR result = 0;
    const bool done = SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 10000,
                                          &result) != 0;
    Print("{\"message\":" + Number(message) + ",\"done\":" + Bool(done) + "}");
}

void TrayForget() {
    const std::vector<HWND> windows = ProgramWindows();
    std::string out = "[";
    for (HWND window : windows) {
        for (UINT id = 0; id < 1024; ++id) {
            NOTIFYICONDATAW data{};
            data.cbSize = sizeof data;
            data.hWnd = window;
            data.uID = id;
            if (Shell_NotifyIconW(NIM_DELETE, &data))
                out += (out.size() > 1 ? "," : "") + std::string("{\"hwnd\":") + Handle(window) +
                       ",\"id\":" + Number(id) + "}";
        }
    }
    Print("{\"removed\":" + out + "]}");
}

void Tree(const std::wstring& className) {
    std::string out = "[";
    struct Walk {
        static void Add(std::string& out, HWND window, int depth) {
            out += (out.size() > 1 ? "," : "") +
                   WindowJson(window, ",\"depth\":" + Number(depth) + ",\"id\":" +
                                          Number(static_cast<long long>(GetWindowLongPtrW(window, GWLP_ID))));
            for (HWND child = GetWindow(window, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT))
                Add(out, child, depth + 1);
        }
    };
    for (HWND top = FindWindowExW(nullptr, nullptr, className.c_str(), nullptr); top;
         top = FindWindowExW(nullptr, top, className.c_str(), nullptr))
        Walk::Add(out, top, 0);
    Print(out + "]");
}

// One argument of a command line, quoted so that CommandLineToArgvW gives it back as it is.
std::wstring QuoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::wstring g_desktop;  // --desktop's name, or empty

[[noreturn]] void RunProgram(const std::vector<std::wstring>& command) {
    std::wstring line;
    for (const std::wstring& arg : command) line += (line.empty() ? L"" : L" ") + QuoteArgument(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = g_desktop.empty() ? nullptr : g_desktop.data();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        Fail("cannot start: " + std::to_string(GetLastError()));
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    Print("{\"exit\":" + Number(code) + "}");
    ExitProcess(code);
}

using Args = std::vector<std::wstring>;

// One command: its name, how many arguments it takes (from, to), and what it does.
struct Command {
    const wchar_t* name;
    std::size_t least;
    std::size_t most;
    void (*run)(const Args& args);
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

const Command kCommands[] = {
    {L"window", 0, 0, [](const Args&) { Print(WindowJson(MainWindow())); }},
    {L"controls", 0, 0, [](const Args&) { Controls(); }},
    {L"text", 1, 1,
     [](const Args& a) { Print("{\"text\":" + Quote(WindowText(Control(MainWindow(), a[1]))) + "}"); }},
    {L"set-text", 2, 2,
     [](const Args& a) {
         const std::wstring text = TextArgument(a[2]);
         Send(Control(MainWindow(), a[1]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
         Print("{\"ok\":true}");
     }},
    {L"hotkey", 1, 1,
     [](const Args& a) {
         Print("{\"hotkey\":" + Number(Send(Control(MainWindow(), a[1]), HKM_GETHOTKEY, 0, 0) & 0xFFFF) + "}");
     }},
    {L"set-hotkey", 2, 2,
     [](const Args& a) {
         Send(Control(MainWindow(), a[1]), HKM_SETHOTKEY, NumberArgument(a[2]) & 0xFFFF, 0);
         Print("{\"ok\":true}");
     }},
    {L"click", 1, 1, [](const Args& a) { Click(Control(MainWindow(), a[1])); }},
    {L"focus", 0, 0,
     [](const Args&) {
         HWND main = MainWindow();
         GUITHREADINFO info{};
         info.cbSize = sizeof info;
         HWND focus = GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) ? info.hwndFocus : nullptr;
         const bool ours = focus != nullptr && IsChild(main, focus);
         Print("{\"focus\":" + Number(ours ? GetDlgCtrlID(focus) : 0) + "}");
     }},
    {L"close", 0, 0,
     [](const Args&) {
         PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
         Print("{\"ok\":true}");
     }},
    {L"process-windows", 0, 0, [](const Args&) { ProcessWindows(); }},
    {L"windows", 1, 1, [](const Args& a) { WindowsTitled(TextArgument(a[1])); }},
    {L"child-text", 2, 2, [](const Args& a) { ChildText(TextArgument(a[1]), TextArgument(a[2])); }},
    {L"msgbox", 0, 0, [](const Args&) { MessageBoxInfo(); }},
    {L"msgbox-ok", 0, 0, [](const Args&) { MessageBoxOk(); }},
    {L"menus", 0, 0, [](const Args&) { Menus(); }},
    {L"hotkey-free", 2, 2,
     [](const Args& a) {
         HotKeyFree(static_cast<UINT>(NumberArgument(a[1])), static_cast<UINT>(NumberArgument(a[2])));
     }},
    {L"clipboard", 0, 0, [](const Args&) { Clipboard(); }},
    {L"set-clipboard", 1, 1, [](const Args& a) { SetClipboard(TextArgument(a[1])); }},
    {L"hold-clipboard", 1, 1, [](const Args& a) { HoldClipboard(NumberArgument(a[1])); }},
    {L"hold-file", 2, 2, [](const Args& a) { HoldFile(TextArgument(a[1]), NumberArgument(a[2])); }},
    {L"hold-event", 2, 2, [](const Args& a) { HoldEvent(TextArgument(a[1]), NumberArgument(a[2])); }},
    {L"record-args", 1, kAny,
     [](const Args& a) { RecordArguments(TextArgument(a[1]), Args(a.begin() + 2, a.end())); }},
    {L"broadcast", 1, 1, [](const Args& a) { Broadcast(TextArgument(a[1])); }},
    {L"tray-forget", 0, 0, [](const Args&) { TrayForget(); }},
    {L"tree", 1, 1, [](const Args& a) { Tree(TextArgument(a[1])); }},
    {L"run", 1, kAny,
     [](const Args& a) {
         Args command;
         for (std::size_t i = 1; i < a.size(); ++i) command.push_back(TextArgument(a[i]));
         RunProgram(command);
     }},
    {L"attrib", 1, 2,
     [](const Args& a) { Attributes(TextArgument(a[1]), a.size() == 3 ? a[2] : std::wstring()); }},
};

void Run(const Args& args) {
    if (args.empty()) Fail("no command");
    for (const Command& command : kCommands) {
        if (args[0] != command.name) continue;
        const std::size_t given = args.size() - 1;
        if (given < command.least || given > command.most)
            Fail(ToUtf8(args[0]) + " takes " + std::to_string(command.least) +
                 (command.most == command.least ? "" : command.most == kAny ? " or more" : " to " + std::to_string(command.most)) +
                 " arguments");
        command.run(args);
        return;
    }
    Fail("unknown command: " + ToUtf8(args[0]));
}

// One line of standard input, without its end; false at the end of the input.
bool ReadLine(std::string& line) {
    static char buffer[4096];
    static DWORD size = 0, next = 0;
    line.clear();
    for (;;) {
        if (next == size) {
            next = size = 0;
            if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &size, nullptr) || size == 0)
                return false;
        }
        const char c = buffer[next++];
        if (c == '\n') return true;
        line += c;
    }
}

void Serve() {
    std::string line;
    while (ReadLine(line)) {
        bool failed = false;
        try {
            std::vector<std::string> fields;
            for (std::size_t start = 0;;) {
                const std::size_t space = line.find(' ', start);
                fields.push_back(line.substr(start, space - start));
                if (space == std::string::npos) break;
                start = space + 1;
            }
            g_waitSeconds = std::strtod(fields[0].c_str(), nullptr);
            Args args;
            for (std::size_t i = 1; i < fields.size(); ++i) args.push_back(FromHex(fields[i]));
            if (!args.empty() && (args[0] == L"run" || args[0] == L"serve"))
                Fail(ToUtf8(args[0]) + " is not served");
            Run(args);
        } catch (const Failure& failure) {
            Print("{\"error\":" + Quote(FromUtf8(failure.message)) + "}");
            failed = true;
        }
        Print(failed ? "#exit 1" : "#exit 0");
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(argv + (count > 0 ? 1 : 0), argv + count);
    LocalFree(argv);
    try {
        if (args.size() >= 2 && args[0] == L"--wait") {
            g_waitSeconds = std::wcstod(args[1].c_str(), nullptr);
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() >= 2 && args[0] == L"--desktop") {
            g_desktop = TextArgument(args[1]);
            args.erase(args.begin(), args.begin() + 2);
            // Before this thread has any window: the desktop's windows are then the ones it
            // finds, and its own would be made there.
            HDESK desktop = OpenDesktopW(g_desktop.c_str(), 0, FALSE, GENERIC_ALL);
            if (!desktop || !SetThreadDesktop(desktop))
                Fail("no desktop " + ToUtf8(g_desktop) + ": " + std::to_string(GetLastError()));
        }
        if (args.size() == 1 && args[0] == L"serve")
            Serve();
        else
            Run(args);
        return 0;
    } catch (const Failure& failure) {
        Print("{\"error\":" + Quote(FromUtf8(failure.message)) + "}");
        return 1;
    }
}
