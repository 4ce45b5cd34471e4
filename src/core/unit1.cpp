#include "unit1.h"

#include "settings.h"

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
    const std::int32_t id = HotKeyId(slot);
    // An identifier never holds two registrations: a changed key replaces the old one.
    system_.hotKeys.UnregisterHotKey(id);
    system_.hotKeys.RegisterHotKey(id, HotKeyServiceModifiers(value), value & 0xFFu);
}

void TForm1::ReleaseSlotHotKeys() {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        system_.hotKeys.UnregisterHotKey(HotKeyId(slot));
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
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        RegisterSlotHotKey(slot);
        settings.WriteInteger(kSettingsSection, SlotKey(u"热键", slot), HotKey(slot).GetHotKey());
        settings.WriteString(kSettingsSection, SlotKey(u"参数", slot), system_.window.EditText(slot));
    }
}

void TForm1::Button3Click() { ReleaseSlotHotKeys(); }

// ---- settings ------------------------------------------------------------------------------

const Text& TForm1::SettingsFilePath() {
    if (settingsPath_.empty()) settingsPath_ = SettingsPath(system_.module, system_.files);
    return settingsPath_;
}

void TForm1::LoadSettings() {
    if (!SettingsFileExists(system_.files, SettingsFilePath())) return;
    {
        TIniFile settings(system_.profile, SettingsFilePath());
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const std::int32_t value = settings.ReadInteger(kSettingsSection, SlotKey(u"热键", slot), 0);
            HotKey(slot).SetHotKey(static_cast<TShortCut>(static_cast<std::uint32_t>(value) & 0xFFFFu));
        }
        for (int slot = 1; slot <= kSlotCount; ++slot)
            system_.window.SetEditText(slot, settings.ReadString(kSettingsSection, SlotKey(u"参数", slot), Text()));
    }
    Button_SaveClick();
}

// ---- the paste action -----------------------------------------------------------------------

void TForm1::WMHotKey(std::uint32_t id) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (static_cast<std::uint32_t>(HotKeyId(slot)) == id) PasteText(system_.window.EditText(slot));
    }
}

void TForm1::PasteText(const Text& text) {
    clipboard_.Clear();
    clipboard_.SetTextBuf(text);
    IKeyInjector& keys = system_.keys;
    keys.KeybdEvent(kVkDigit1, 0, kKeyEventKeyUp, 0);
    keys.KeybdEvent(kVkMenu, 0, kKeyEventKeyUp, 0);
    system_.pump.ProcessMessages();
    keys.KeybdEvent(kVkControl, 0, 0, 0);
    keys.KeybdEvent(kVkV, 0, 0, 0);
    keys.KeybdEvent(kVkV, 0, kKeyEventKeyUp, 0);
    keys.KeybdEvent(kVkControl, 0, kKeyEventKeyUp, 0);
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
    switch (item) {
    case TrayMenuItem::N1: N1Click(); break;
    case TrayMenuItem::N2: N2Click(); break;
    case TrayMenuItem::N3: N3Click(); break;
    case TrayMenuItem::N4: N4Click(); break;
    case TrayMenuItem::None: break;
    }
}

void TForm1::TrayIconRightButtonUp() {
    system_.appWindow.SetForeground();
    system_.pump.ProcessMessages();
    RunMenuItem(static_cast<TrayMenuItem>(system_.tray.PopupMenuAtCursor()));
}

// ---- web links ------------------------------------------------------------------------------

void TForm1::Button_UpdateClick() {
    system_.shell.ShellExecute(UpdatePageAddress() + ProductCode + system_.window.SoftVerText(), kSwShowNormal);
}

void TForm1::Button2Click() { system_.shell.ShellExecute(QueryToolsAddress(), kSwShowNormal); }

}  // namespace vostrel
