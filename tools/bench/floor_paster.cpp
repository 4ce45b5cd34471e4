// The latency benchmark's reference: the least a hotkey paster can do. It registers one
// hotkey and, each time it fires, puts a fixed text on the clipboard and sends Ctrl+V.
// Whatever vostrel.exe takes beyond this is its own.
//
//   floor_paster.exe [TEXT [VK [MODIFIERS]]]     defaults: "x", F2 (0x71), none
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr int kHotKeyId = 1;

void Paste(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* data = GlobalLock(block)) {
            std::memcpy(data, text.c_str(), bytes);
            GlobalUnlock(block);
            if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();

    INPUT keys[4] = {};
    const WORD codes[4] = {VK_CONTROL, 'V', 'V', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = (i >= 2) ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, keys, sizeof(INPUT));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring text = count > 1 ? args[1] : L"x";
    const UINT key = count > 2 ? static_cast<UINT>(std::wcstoul(args[2], nullptr, 0)) : VK_F2;
    const UINT modifiers = count > 3 ? static_cast<UINT>(std::wcstoul(args[3], nullptr, 0)) : 0;
    LocalFree(args);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"VostrelBenchFloorPaster";
    RegisterClassW(&windowClass);
    // A hidden top-level window: it receives the hotkey and owns the clipboard.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"floor paster",
                                  WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window || !RegisterHotKey(window, kHotKeyId, modifiers, key)) return 1;

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_HOTKEY && msg.wParam == kHotKeyId) Paste(window, text);
        else DispatchMessageW(&msg);
    }
    UnregisterHotKey(window, kHotKeyId);
    return 0;
}
