// What the main window is: its controls, where they sit at 96 dpi, their captions, fonts
// and tab order, the event each one raises, and the tray menu. Plain data: each backend
// builds its window from it and only maps a kind of control to one of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vostrel {

// Everything the window and its tray icon report to the program's logic.
enum class WindowEvent {
    ControlsCreated,
    FormCreate,
    FormDestroy,
    CheckBox1Click,
    CheckBox2Click,
    CheckBox3Click,
    CheckBox4Click,
    Button_SaveClick,
    Button3Click,
    Button1Click,
    Button_UpdateClick,
    Button2Click,
    N1Click,
    N2Click,
    N3Click,
    N4Click,
    TrayIcon1DblClick,
    TrayIconRightButtonUp,
    None,  // a control that raises no event
};

enum class ControlKind { StatusBar, PushButton, TextField, PageControl, Page, GroupBox, Label, HotKeyField, CheckBox };

enum class ControlFont {
    Normal,   // every control but one
    Address,  // the maker's address on the about page
};

// A font of the window: its face, its height in pixels at 96 dpi, its weight.
struct FontSpec {
    const char16_t* face;
    int pixels;
    bool bold;
};
const FontSpec& FontOf(ControlFont font);

struct Rect96 {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

inline constexpr int kNoTabStop = -1;

struct ControlSpec {
    std::string_view name;    // Button_Save, HotKey1...
    ControlKind kind;
    std::string_view parent;  // empty: the window itself
    Rect96 rect;              // in the parent's client area, at 96 dpi
    int tab;                  // tab order within the parent, or kNoTabStop
    const char16_t* caption;  // nullptr: none (a page's, the address label's, set at run time)
    bool visible;             // shown when its page is
    ControlFont font;
    WindowEvent click;        // raised when the user clicks or toggles it
};

inline constexpr int kWindowClientWidth = 520;
inline constexpr int kWindowClientHeight = 334;
inline constexpr int kPageCount = 2;

// Every control, parents before their children.
std::span<const ControlSpec> WindowControls();
// The control of that name; nullptr when there is none.
const ControlSpec* FindControl(std::string_view name);
// Where a control sits in the window's client area (its parents' offsets added), at 96 dpi.
Rect96 WindowRect(const ControlSpec& control);
// The page a control lies on, 1 or 2, or 0 for a control of the window itself.
int PageOf(const ControlSpec& control);
// The window's controls that take part in keyboard navigation, in the order Tab visits
// them: each parent's children by their tab order, a page control followed by the
// controls on its pages. Page and group boxes, labels and the status bar are left out.
std::span<const ControlSpec* const> TabOrder();

// The hotkey field and text field of slot 1..5, and the check box 1..4.
const ControlSpec& HotKeyFieldSpec(int slot);
const ControlSpec& TextFieldSpec(int slot);
const ControlSpec& CheckBoxSpec(int box);

// The tray icon's menu, in its order.
struct MenuItemSpec {
    std::string_view name;  // N1..N4
    const char16_t* caption;
    WindowEvent event;
};
std::span<const MenuItemSpec> TrayMenuItems();

// Every character of the window's and the tray menu's captions, each once: what a font
// must show for the window to read.
std::u16string CaptionCharacters();

}  // namespace vostrel
