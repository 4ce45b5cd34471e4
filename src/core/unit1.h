// The main window's logic: its handlers as plain code over the system interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>

#include "core/clipboard.h"
#include "core/product.h"
#include "core/shortcut.h"
#include "core/system.h"
#include "core/text.h"
#include "core/window_layout.h"

namespace vostrel {

// The web addresses; the two hosts are build settings.
Text MakerHost();
Text QueryToolsHost();
Text UpdatePageAddress();   // "http://" + maker host + "/?v="
Text QueryToolsAddress();   // "http://" + query-tools host + "/"
Text MakerAddressLabel();   // the maker host followed by one space, shown on the about page

// The pop-up menu's items.
enum class TrayMenuItem { None = 0, N1 = 1, N2 = 2, N3 = 3, N4 = 4 };

class TForm1 {
public:
    explicit TForm1(System& system);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The one entry of the backends: runs the handler of an event through Dispatch.
    void OnEvent(WindowEvent event) noexcept;
    // The system hotkey message, with the identifier it carries.
    void OnHotKey(std::uint32_t id) noexcept;

    // The hotkey fields' controls exist: each field sends its rules and its word.
    void ControlsCreated();

    // Event handlers. Each may throw Error; backends run them through Dispatch.
    void FormCreate();
    void FormDestroy();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void Button_SaveClick();
    void Button3Click();
    void Button1Click();
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void TrayIcon1DblClick();
    void Button_UpdateClick();
    void Button2Click();
    void WMHotKey(std::uint32_t id);

    // The tray icon reports a right-button release: take the cursor's position, foreground
    // the application window, process waiting messages, then run the menu at that position.
    void TrayIconRightButtonUp();
    void RunMenuItem(TrayMenuItem item);
    // Runs the handler of an event; may throw like the handler.
    void Run(WindowEvent event);

    // Runs a handler; an error it raises ends it and is shown by the default error dialog.
    template <class Handler>
    void Dispatch(Handler&& handler) noexcept {
        try {
            handler();
        } catch (const Error& error) {
            ShowException(error.Message());
        } catch (const std::bad_alloc&) {
            ShowException(u"Out of memory");
        } catch (const std::exception& error) {
            ShowException(FromUtf8(error.what()));
        } catch (...) {
            ShowException(u"Unexpected error");
        }
    }
    void ShowException(const Text& message) noexcept;

    // Building blocks, also used by the handlers above.
    void RegisterSlotHotKey(int slot);
    void ReleaseSlotHotKeys();
    void PasteText(const Text& text);
    void LoadSettings();
    const Text& SettingsFilePath();

    THotKeyField& HotKey(int slot) { return hotKeys_[static_cast<std::size_t>(slot - 1)]; }
    std::int32_t HotKeyId(int slot) const { return HotKeyIds[static_cast<std::size_t>(slot - 1)]; }

    Text ProductName;
    Text ProductCode;
    std::array<std::int32_t, kSlotCount> HotKeyIds{};

private:
    void CheckBoxClick(int box, THKModifiers member);
    void HideApplicationWindow();
    // Asks for a slot's registration of value under its identifier, or gives it back.
    void RequestHotKey(int slot, TShortCut value);
    void UnregisterSlotHotKey(int slot);
    static Text SlotKey(const char16_t* prefix, int slot);

    System& system_;
    std::array<THotKeyField, kSlotCount> hotKeys_;
    // References of each slot's atom that the program holds: a release gives back only
    // what is held, and the end gives back whatever is left.
    std::array<int, kSlotCount> atomReferences_{};
    // The hotkey each slot last asked the system for under its identifier, until a release
    // or the next save gives it back; nothing for a slot that asked for none.
    std::array<std::optional<TShortCut>, kSlotCount> requested_{};
    TClipboard clipboard_;
    // The paste under way was asked for by a hotkey with Ctrl, which the user may hold still.
    bool pasteHotKeyHasCtrl_ = false;
    std::optional<Text> settingsPath_;  // decided once; empty: nowhere
};

}  // namespace vostrel
