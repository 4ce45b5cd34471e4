// The integration tests' paste target: a top-level window whose single edit control holds
// the keyboard focus and records what arrives.
//
//   vostrel_target.exe TEXT_FILE [--keys KEY_LOG] [--times TIME_LOG] [--title TITLE]
//
// TEXT_FILE   the edit's whole text in UTF-8, rewritten on every EN_CHANGE through a
//             temporary file and a rename, so a reader sees either the old or the new
//             text, never a torn one. Absent until the first change.
// KEY_LOG     one line per keyboard message that reaches the window's thread, appended
//             as it is retrieved: "down|up|sysdown|sysup <vk hex> <ctrl> <alt>", where
//             ctrl and alt are the key states (1 = down) at that moment. Shows that the
//             Ctrl+V of an empty paste arrived although the text did not change.
// TIME_LOG    one line per EN_CHANGE: "<text length> <wall clock, 100 ns since 1601>",
//             for the latency benchmark, which compares with the time of its key press.
// TITLE       window title, "VostrelTarget" by default.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utf8.h"

namespace {

constexpr int kEditId = 1;

struct Options {
    std::wstring textFile;
    std::wstring keyLog;
    std::wstring timeLog;
    std::wstring title = L"VostrelTarget";
};

Options g_options;
HWND g_edit = nullptr;
HANDLE g_keyLog = INVALID_HANDLE_VALUE;
HANDLE g_timeLog = INVALID_HANDLE_VALUE;

bool WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void AppendLine(HANDLE log, const std::string& line) {
    if (log != INVALID_HANDLE_VALUE) WriteAll(log, line + "\n");  // one write per line
}

HANDLE OpenAppend(const std::wstring& path) {
    if (path.empty()) return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring EditText() {
    const int length = GetWindowTextLengthW(g_edit);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(g_edit, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void RecordText() {
    const std::wstring text = EditText();
    if (g_timeLog != INVALID_HANDLE_VALUE) {
        FILETIME now{};
        GetSystemTimePreciseAsFileTime(&now);
        const unsigned long long ticks =
            (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        char line[64];
        std::snprintf(line, sizeof line, "%zu %llu", text.size(), ticks);
        AppendLine(g_timeLog, line);
    }
    if (g_options.textFile.empty()) return;
    const std::wstring temporary = g_options.textFile + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const bool ok = WriteAll(file, ToUtf8(text));
    CloseHandle(file);
    if (ok) MoveFileExW(temporary.c_str(), g_options.textFile.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void LogKey(const MSG& msg) {
    const char* kind = nullptr;
    switch (msg.message) {
        case WM_KEYDOWN: kind = "down"; break;
        case WM_KEYUP: kind = "up"; break;
        case WM_SYSKEYDOWN: kind = "sysdown"; break;
        case WM_SYSKEYUP: kind = "sysup"; break;
        default: return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "%s %02x %d %d", kind, static_cast<unsigned>(msg.wParam & 0xFF),
                  (GetKeyState(VK_CONTROL) & 0x8000) ? 1 : 0, (GetKeyState(VK_MENU) & 0x8000) ? 1 : 0);
    AppendLine(g_keyLog, line);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            g_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                     WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                                     0, 0, 0, 0, window, reinterpret_cast<HMENU>(kEditId),
                                     GetModuleHandleW(nullptr), nullptr);
            SendMessageW(g_edit, EM_SETLIMITTEXT, 0, 0);  // no limit below the system's
            return g_edit ? 0 : -1;
        case WM_SIZE:
            MoveWindow(g_edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_SETFOCUS:
            SetFocus(g_edit);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) RecordText();
            return 0;
        case WM_SYSCOMMAND:
            // An Alt tap (a hotkey's Alt, or a paster's Alt key-up) would put the window into
            // its menu loop, which swallows the keys that follow and hides them from the log.
            if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool ParseArguments() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return false;
    bool ok = true;
    for (int i = 1; i < count && ok; ++i) {
        const std::wstring arg = args[i];
        const bool hasValue = i + 1 < count;
        if (arg == L"--keys" && hasValue) g_options.keyLog = args[++i];
        else if (arg == L"--times" && hasValue) g_options.timeLog = args[++i];
        else if (arg == L"--title" && hasValue) g_options.title = args[++i];
        else if (g_options.textFile.empty() && arg.rfind(L"--", 0) != 0) g_options.textFile = arg;
        else ok = false;
    }
    LocalFree(args);
    return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (!ParseArguments()) return 2;
    g_keyLog = OpenAppend(g_options.keyLog);
    g_timeLog = OpenAppend(g_options.timeLog);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"VostrelTestTarget";
    if (!RegisterClassW(&windowClass)) return 1;

    HWND window = CreateWindowExW(0, windowClass.lpszClassName, g_options.title.c_str(),
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 560, 480, 240, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 1;
    SetFocus(g_edit);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        LogKey(msg);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (g_keyLog != INVALID_HANDLE_VALUE) CloseHandle(g_keyLog);
    if (g_timeLog != INVALID_HANDLE_VALUE) CloseHandle(g_timeLog);
    return 0;
}
