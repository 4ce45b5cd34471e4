// The main window Form1: its controls, their layout, and the routing of their events to
// the form's handlers.
#pragma once

#include <array>
#include <memory>

#include "core/shortcut.h"
#include "win32/win32_base.h"

namespace vostrel {
class TForm1;
}

namespace vostrel::win32 {

class TrayIcon;

// One "msctls_hotkey32" control behind a hotkey field.
class HotKeyControl final : public IHotKeyControl {
public:
    void Attach(HWND control) { control_ = control; }
    void SetRules(std::uint16_t invalidCombinations, std::uint16_t modifiers) override;
    void SetHotKey(std::uint16_t word) override;
    std::uint16_t GetHotKey() override;

private:
    HWND control_ = nullptr;
};

class MainWindow final : public Window, public IMainWindow {
public:
    MainWindow() = default;
    ~MainWindow() override;

    // Registers the class and creates the window with all its controls, hidden, scaled
    // to the window's pixel density and centred on the screen. False when that failed.
    bool Create(HINSTANCE instance, HICON icon, HICON smallIcon);
    // Where the window's events go.
    void Attach(TForm1& form, TrayIcon& tray);

    // The first show, as the system asks for it.
    void Show(int command);
    // Keyboard navigation between the controls; true when the message was used.
    bool DialogMessage(MSG& message);
    // The end of the program: hidden, FormDestroy, then the window goes (only once).
    void Destroy();

    // IMainWindow
    IHotKeyControl& HotKeyControl(int slot) override;
    Text EditText(int slot) override;
    void SetEditText(int slot, const Text& text) override;
    Text SoftVerText() override;
    bool CheckBoxChecked(int box) override;
    void SetCaption(const Text& caption) override;
    Text Caption() override;
    void SetPageCaption(int page, const Text& caption) override;
    void ShowWindow(int command) override;
    void Close() override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void CreateControls(HINSTANCE instance, int dpi);
    void Command(int id, int code, HWND control);
    void SelectPage(int page);
    void FocusRemembered();
    HWND Control(int id) const { return ::GetDlgItem(Handle(), id); }

    std::unique_ptr<WindowClass> class_;
    std::array<win32::HotKeyControl, kSlotCount> hotKeys_;
    UniqueFont font_;
    UniqueFont labelFont_;
    TForm1* form_ = nullptr;
    TrayIcon* tray_ = nullptr;
    HWND lastFocus_ = nullptr;
    bool destroying_ = false;
};

}  // namespace vostrel::win32
