#include "core/unit1.h"

#include "core/paste_keys.h"

#include "core/settings.h"

#ifndef VOSTREL_MAKER_HOST
#error "VOSTREL_MAKER_HOST must be set by the build"
#endif
#ifndef VOSTREL_TOOLS_HOST
#error "VOSTREL_TOOLS_HOST must be set by the build"
#endif

namespace vostrel {

Text MakerHost() { return FromAscii(VOSTREL_MAKER_HOST); }
Text QueryToolsHost() { return FromAscii(VOSTREL_TOOLS_HOST); }
Text UpdatePageAddress() { return u"http://" + MakerHost() + u"/?v="; }
Text QueryToolsAddress() { return u"http://" + QueryToolsHost() + u"/"; }
Text MakerAddressLabel() { return MakerHost() + u" "; }

namespace {

std::array<THotKeyField, kSlotCount> MakeFields(IMainWindow& window) {
    return {THotKeyField(window.HotKeyControl(1)), THotKeyField(window.HotKeyControl(2)),
            THotKeyField(window.HotKeyControl(3)), THotKeyField(window.HotKeyControl(4)),
            THotKeyField(window.HotKeyControl(5))};
}

}  // namespace

TForm1::TForm1(System& system)
    : system_(system), hotKeys_(MakeFields(system.window)), clipboard_(system.clipboard) {}

Text TForm1::SlotKey(const char16_t* prefix, int slot) {
    return Text(prefix) + static_cast<char16_t>(u'0' + slot);
}

void TForm1::ControlsCreated() {
    for (int slot = 1; slot <= kSlotCount; ++slot) HotKey(slot).ControlCreated();
}

void TForm1::ShowException(const Text& message) noexcept {
    try {
        system_.errors.ShowError(kApplicationTitle, ErrorDialogText(message));
    } catch (...) {
        // Nothing is left to report with.
    }
}

// ---- creation and destruction -------------------------------------------------------

void TForm1::FormCreate() {
    ProductCode = u"ZEPHRAN";
    ProductName = u"Vostrel";
    system_.window.SetCaption(ProductName + system_.window.SoftVerText());
    system_.window.SetPageCaption(1, ProductName);
    system_.tray.SetHint(system_.window.Caption());
    system_.tray.SetVisible(true);
    LoadSettings();
}

void TForm1::FormDestroy() {
    ReleaseSlotHotKeys();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        int& held = atomReferences_[static_cast<std::size_t>(slot - 1)];
        for (; held > 0; --held)
            system_.atoms.GlobalDeleteAtom(static_cast<std::uint16_t>(HotKeyId(slot)));
    }
}

// ---- modifier check boxes ------------------------------------------------------------

void TForm1::CheckBoxClick(int box, THKModifiers member) {
    const bool ticked = system_.window.CheckBoxChecked(box);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        THotKeyField& field = HotKey(slot);
        field.SetModifiers(ticked ? static_cast<THKModifiers>(field.HeldModifiers() | member) : 0);
    }
}

void TForm1::CheckBox1Click() { CheckBoxClick(1, hkCtrl); }
void TForm1::CheckBox2Click() { CheckBoxClick(2, hkShift); }
void TForm1::CheckBox3Click() { CheckBoxClick(3, hkAlt); }
void TForm1::CheckBox4Click() { CheckBoxClick(4, hkExt); }

// ---- registration and the save action --------------------------------------------------

void TForm1::RegisterSlotHotKey(int slot) {
    const TShortCut value = HotKey(slot).GetHotKey();
    // A slot on the program's own paste keystroke would fire on every paste it sends and
    // paste forever: it is left unregistered, as if the system had refused it.
    if (IsOwnPasteKeystroke(value)) return;
    RequestHotKey(slot, value);
}

void TForm1::RequestHotKey(int slot, TShortCut value) {
    requested_[static_cast<std::size_t>(slot - 1)] = value;
    system_.hotKeys.RegisterHotKey(HotKeyId(slot), HotKeyServiceModifiers(value), value & kShortCutKeyMask);
}

void TForm1::UnregisterSlotHotKey(int slot) {
    requested_[static_cast<std::size_t>(slot - 1)].reset();
    system_.hotKeys.UnregisterHotKey(HotKeyId(slot));
}

void TForm1::ReleaseSlotHotKeys() {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        UnregisterSlotHotKey(slot);
        int& held = atomReferences_[static_cast<std::size_t>(slot - 1)];
        if (held > 0) {
            system_.atoms.GlobalDeleteAtom(static_cast<std::uint16_t>(HotKeyId(slot)));
            --held;
        }
    }
}

void TForm1::Button_SaveClick() {
    TIniFile settings(system_.profile, SettingsFilePath());
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const std::uint16_t atom = system_.atoms.GlobalAddAtom(SlotKey(u"My", slot));
        HotKeyIds[static_cast<std::size_t>(slot - 1)] = atom;
        if (atom != 0) ++atomReferences_[static_cast<std::size_t>(slot - 1)];
    }
    // Every identifier gives its registration back before the first slot registers again:
    // an identifier never holds two registrations (a changed key replaces the old one),
    // and a key that moves to another slot in this save (two slots swapping theirs) is
    // free when its new slot asks for it.
    const auto before = requested_;
    for (int slot = 1; slot <= kSlotCount; ++slot) UnregisterSlotHotKey(slot);
    int slot = 1;
    try {
        for (; slot <= kSlotCount; ++slot) {
            RegisterSlotHotKey(slot);
            settings.WriteInteger(kSettingsSection, SlotKey(u"热键", slot), HotKey(slot).GetHotKey());
            settings.WriteString(kSettingsSection, SlotKey(u"参数", slot), system_.window.EditText(slot));
        }
    } catch (...) {
        // A refused write ends the save here. The later slots are neither registered anew
        // nor written, and keep what they held before this save, as they would had it not
        // given their registrations back.
        for (int later = slot + 1; later <= kSlotCount; ++later) {
            const std::optional<TShortCut>& held = before[static_cast<std::size_t>(later - 1)];
            if (held) RequestHotKey(later, *held);
        }
        throw;
    }
}

void TForm1::Button3Click() { ReleaseSlotHotKeys(); }

// ---- settings ------------------------------------------------------------------------------

const Text& TForm1::SettingsFilePath() {
    if (!settingsPath_) settingsPath_ = SettingsPath(system_.module, system_.files);
    return *settingsPath_;
}

void TForm1::LoadSettings() {
    if (SettingsFilePath().empty() || !SettingsFileExists(system_.files, SettingsFilePath())) return;
    {
        TIniFile settings(system_.profile, SettingsFilePath());
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const std::int32_t value = settings.ReadInteger(kSettingsSection, SlotKey(u"热键", slot), 0);
            // The field takes the low 16 bits of whatever the file holds.
            HotKey(slot).SetHotKey(static_cast<TShortCut>(static_cast<std::uint32_t>(value)));
        }
        for (int slot = 1; slot <= kSlotCount; ++slot)
            system_.window.SetEditText(slot, settings.ReadString(kSettingsSection, SlotKey(u"参数", slot), Text()));
    }
    Button_SaveClick();
}

// ---- the paste action -----------------------------------------------------------------------

void TForm1::WMHotKey(std::uint32_t id) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (static_cast<std::uint32_t>(HotKeyId(slot)) != id) continue;
        const std::optional<TShortCut>& hotKey = requested_[static_cast<std::size_t>(slot - 1)];
        pasteHotKeyHasCtrl_ = hotKey.has_value() && (*hotKey & scCtrl) != 0;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{pasteHotKeyHasCtrl_};  // also when the paste raises an error
        PasteText(system_.window.EditText(slot));
    }
}

void TForm1::PasteText(const Text& text) {
    clipboard_.Clear();
    clipboard_.SetTextBuf(text);
    IKeyInjector& keys = system_.keys;
    // Let go of 1, Alt and Shift, which the user may still hold from the hotkey (Alt+1 was
    // the program's usual one), so that the application sees Ctrl+V and nothing else: with
    // a Shift still down it would get Ctrl+Shift+V, which GTK fields and many Windows
    // programs do not take as paste.
    keys.KeybdEvent(kVkDigit1, 0, kKeyEventKeyUp, 0);
    keys.KeybdEvent(kVkMenu, 0, kKeyEventKeyUp, 0);
    keys.KeybdEvent(kVkShift, 0, kKeyEventKeyUp, 0);
    system_.pump.ProcessMessages();
    // Terminals take Ctrl+V as a control character for the program inside; they get the
    // keystroke they paste on, asked for where the focus is now.
    const PasteKeys paste = PasteKeysFor(system_.pasteTarget.Focused(), pasteHotKeyHasCtrl_);
    switch (paste.keystroke) {
    case PasteKeystroke::CtrlV:
        keys.KeybdEvent(kVkControl, 0, 0, 0);
        keys.KeybdEvent(kVkV, 0, 0, 0);
        keys.KeybdEvent(kVkV, 0, kKeyEventKeyUp, 0);
        keys.KeybdEvent(kVkControl, 0, kKeyEventKeyUp, 0);
        break;
    case PasteKeystroke::CtrlShiftV:
        if (paste.awaitClipboardReader) system_.pasteTarget.AwaitClipboardReader();
        keys.KeybdEvent(kVkControl, 0, 0, 0);
        keys.KeybdEvent(kVkShift, 0, 0, 0);
        keys.KeybdEvent(kVkV, 0, 0, 0);
        keys.KeybdEvent(kVkV, 0, kKeyEventKeyUp, 0);
        keys.KeybdEvent(kVkShift, 0, kKeyEventKeyUp, 0);
        keys.KeybdEvent(kVkControl, 0, kKeyEventKeyUp, 0);
        break;
    case PasteKeystroke::ShiftInsert:
        // Without the text in the primary selection, Shift+Insert would paste whatever
        // was selected last: then nothing is pasted, and the text waits on the clipboard.
        if (!system_.pasteTarget.SetPrimarySelection(text)) return;
        keys.KeybdEvent(kVkShift, 0, 0, 0);
        keys.KeybdEvent(kVkInsert, 0, 0, 0);
        keys.KeybdEvent(kVkInsert, 0, kKeyEventKeyUp, 0);
        keys.KeybdEvent(kVkShift, 0, kKeyEventKeyUp, 0);
        break;
    }
}

// ---- tray and visibility ---------------------------------------------------------------------

void TForm1::HideApplicationWindow() {
    system_.appWindow.ShowWindow(kSwHide);
    system_.appWindow.SetExStyle(system_.appWindow.GetExStyle() | kWsExToolWindow);
}

void TForm1::N1Click() {
    system_.window.ShowWindow(kSwHide);
    system_.window.ShowWindow(kSwShow);
}

void TForm1::N2Click() {
    HideApplicationWindow();
    system_.window.ShowWindow(kSwHide);
}

void TForm1::N3Click() { system_.window.Close(); }
void TForm1::N4Click() { Button_UpdateClick(); }
void TForm1::Button1Click() { RunMenuItem(TrayMenuItem::N2); }
void TForm1::TrayIcon1DblClick() { RunMenuItem(TrayMenuItem::N1); }

void TForm1::RunMenuItem(TrayMenuItem item) {
    const auto index = static_cast<std::size_t>(item);
    const auto items = TrayMenuItems();
    if (index >= 1 && index <= items.size()) Run(items[index - 1].event);
}

void TForm1::TrayIconRightButtonUp() {
    // Where the button was released: a waiting paste may show an error box below, and the
    // menu must not follow the mouse to wherever the user closed it.
    const ScreenPoint at = system_.tray.CursorPos();
    system_.appWindow.SetForeground();
    system_.pump.ProcessMessages();
    RunMenuItem(static_cast<TrayMenuItem>(system_.tray.PopupMenu(at)));
}

// ---- events ---------------------------------------------------------------------------------

void TForm1::Run(WindowEvent event) {
    switch (event) {
    case WindowEvent::ControlsCreated: ControlsCreated(); break;
    case WindowEvent::FormCreate: FormCreate(); break;
    case WindowEvent::FormDestroy: FormDestroy(); break;
    case WindowEvent::CheckBox1Click: CheckBox1Click(); break;
    case WindowEvent::CheckBox2Click: CheckBox2Click(); break;
    case WindowEvent::CheckBox3Click: CheckBox3Click(); break;
    case WindowEvent::CheckBox4Click: CheckBox4Click(); break;
    case WindowEvent::Button_SaveClick: Button_SaveClick(); break;
    case WindowEvent::Button3Click: Button3Click(); break;
    case WindowEvent::Button1Click: Button1Click(); break;
    case WindowEvent::Button_UpdateClick: Button_UpdateClick(); break;
    case WindowEvent::Button2Click: Button2Click(); break;
    case WindowEvent::N1Click: N1Click(); break;
    case WindowEvent::N2Click: N2Click(); break;
    case WindowEvent::N3Click: N3Click(); break;
    case WindowEvent::N4Click: N4Click(); break;
    case WindowEvent::TrayIcon1DblClick: TrayIcon1DblClick(); break;
    case WindowEvent::TrayIconRightButtonUp: TrayIconRightButtonUp(); break;
    case WindowEvent::None: break;
    }
}

void TForm1::OnEvent(WindowEvent event) noexcept {
    Dispatch([&] { Run(event); });
}

void TForm1::OnHotKey(std::uint32_t id) noexcept {
    Dispatch([&] { WMHotKey(id); });
}

// ---- web links ------------------------------------------------------------------------------

void TForm1::Button_UpdateClick() {
    system_.shell.ShellExecute(UpdatePageAddress() + ProductCode + system_.window.SoftVerText(), kSwShowNormal);
}

void TForm1::Button2Click() { system_.shell.ShellExecute(QueryToolsAddress(), kSwShowNormal); }

}  // namespace vostrel
