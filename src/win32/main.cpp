// The program's entry: one copy per logon session, then the main window and its message
// loop until the main window is closed.
#include "core/unit1.h"
#include "win32/app_window.h"
#include "win32/main_window.h"
#include "win32/services.h"
#include "win32/win32_base.h"

namespace vostrel::win32 {

namespace {

// The program icon at one of the system's icon sizes.
HICON LoadProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
    return static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(widthMetric),
                                           ::GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

int Run(HINSTANCE instance, int showCommand) {
    // The single-instance lock, named like the product, in the session's namespace. It is
    // held until the process ends.
    UniqueHandle lock(::CreateMutexW(nullptr, TRUE, Wide(kApplicationTitle)));
    if (!lock) return 0;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return 0;  // another copy runs

    ComApartment com;

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_HOTKEY_CLASS;
    ::InitCommonControlsEx(&controls);

    UniqueIcon icon(LoadProgramIcon(instance, SM_CXICON, SM_CYICON));
    UniqueIcon smallIcon(LoadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON));

    ApplicationWindow application;
    if (!application.Create(instance, icon.Get(), smallIcon.Get())) return 0;
    MainWindow mainWindow;
    TrayIcon tray(application, smallIcon.Get());

    HotKeyService hotKeys(mainWindow);
    AtomTable atoms;
    Clipboard clipboard(application);
    KeyInjector keys;
    MessagePump pump(mainWindow);
    ProfileService profile;
    FileSystem files;
    Module module;
    Shell shell(mainWindow);
    ErrorDialog errors(application);
    CtrlVEverywhere pasteTarget;
    System system{hotKeys, atoms, clipboard, keys, pasteTarget, pump, profile, files, module, shell, errors,
                  mainWindow, application, tray};
    TForm1 form(system);

    application.Attach(form, mainWindow, tray);
    mainWindow.Attach(form, tray);
    if (!mainWindow.Create(instance, icon.Get(), smallIcon.Get())) return 0;
    form.OnEvent(WindowEvent::ControlsCreated);
    form.OnEvent(WindowEvent::FormCreate);

    // Entering the loop shows the main window.
    mainWindow.Show(showCommand);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!mainWindow.DialogMessage(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

    // Normally closing the window ended the loop and the window is gone already.
    mainWindow.Destroy();
    tray.Remove();
    return 0;
}

}  // namespace

}  // namespace vostrel::win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // The command line is not read.
    try {
        return vostrel::win32::Run(instance, showCommand);
    } catch (...) {
        return 0;
    }
}
