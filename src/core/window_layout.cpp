/*
 * Describes the main window and its tray menu as constant tables and answers questions about them.
 * Controls refer to their parents by name, so positions, page numbers and the tab order are all
 * worked out by following those names through FindControl or Children. The returned pointers,
 * references and spans refer to static data and stay valid while the program runs. Only the tab
 * order is computed once and kept; the other answers are derived again at each call.
 */
#include "core/window_layout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/system.h"
#include "core/product.h"

namespace vostrel {

namespace {

using K = ControlKind;
using E = WindowEvent;
constexpr ControlFont kNormal = ControlFont::Normal;

// Rectangles are relative to the parent, and tab numbers count within one parent, so Button1 and
// Edit1 can both have 1. In GroupBox2 the hotkey fields take the even numbers and the text fields
// the odd ones, which makes Tab go row by row. Names are lookup keys: a misspelt parent would drop
// the control from the tab order and leave its rectangle without the parent's offset.
constexpr ControlSpec kControls[] = {
    // name            kind            parent          rect                   tab  caption        visible font  click
    {"StatusBar1", K::StatusBar, "", {0, 315, 520, 19}, kNoTabStop, u"", true, kNormal, E::None},
    {"Button1", K::PushButton, "", {423, 279, 75, 25}, 1, u"系统托盘", true, kNormal, E::Button1Click},
    {"Edit_SoftVer", K::TextField, "", {24, 283, 121, 20}, 2, kVersionText, false, kNormal, E::None},
    {"Button_Update", K::PushButton, "", {333, 279, 75, 25}, 3, u"软件更新", true, kNormal, E::Button_UpdateClick},
    {"PageControl1", K::PageControl, "", {0, 0, 520, 273}, 4, nullptr, true, kNormal, E::None},
    {"TabSheet1", K::Page, "PageControl1", {4, 27, 512, 242}, kNoTabStop, nullptr, true, kNormal, E::None},
    {"GroupBox2", K::GroupBox, "TabSheet1", {0, 0, 512, 242}, 0, u"", true, kNormal, E::None},
    {"Label1", K::Label, "GroupBox2", {40, 30, 30, 12}, kNoTabStop, u"热键1", true, kNormal, E::None},
    {"Label3", K::Label, "GroupBox2", {40, 66, 30, 12}, kNoTabStop, u"热键2", true, kNormal, E::None},
    {"Label4", K::Label, "GroupBox2", {40, 101, 30, 12}, kNoTabStop, u"热键3", true, kNormal, E::None},
    {"Label5", K::Label, "GroupBox2", {40, 136, 30, 12}, kNoTabStop, u"热键4", true, kNormal, E::None},
    {"Label6", K::Label, "GroupBox2", {40, 171, 30, 12}, kNoTabStop, u"热键5", true, kNormal, E::None},
    {"HotKey1", K::HotKeyField, "GroupBox2", {106, 28, 145, 19}, 0, nullptr, true, kNormal, E::None},
    {"HotKey2", K::HotKeyField, "GroupBox2", {106, 63, 145, 19}, 2, nullptr, true, kNormal, E::None},
    {"HotKey3", K::HotKeyField, "GroupBox2", {106, 98, 145, 19}, 4, nullptr, true, kNormal, E::None},
    {"HotKey4", K::HotKeyField, "GroupBox2", {106, 133, 145, 19}, 6, nullptr, true, kNormal, E::None},
    {"HotKey5", K::HotKeyField, "GroupBox2", {106, 168, 145, 19}, 8, nullptr, true, kNormal, E::None},
    {"Edit1", K::TextField, "GroupBox2", {270, 27, 224, 20}, 1, u"Edit1", true, kNormal, E::None},
    {"Edit2", K::TextField, "GroupBox2", {270, 63, 224, 20}, 3, u"Edit2", true, kNormal, E::None},
    {"Edit3", K::TextField, "GroupBox2", {270, 98, 224, 20}, 5, u"Edit3", true, kNormal, E::None},
    {"Edit4", K::TextField, "GroupBox2", {270, 133, 224, 20}, 7, u"Edit4", true, kNormal, E::None},
    {"Edit5", K::TextField, "GroupBox2", {270, 168, 224, 20}, 9, u"Edit5", true, kNormal, E::None},
    {"Button_Save", K::PushButton, "GroupBox2", {419, 206, 75, 25}, 10, u"保存", true, kNormal, E::Button_SaveClick},
    {"Button3", K::PushButton, "GroupBox2", {329, 206, 75, 25}, 11, u"重置", true, kNormal, E::Button3Click},
    {"CheckBox1", K::CheckBox, "GroupBox2", {40, 206, 49, 17}, 12, u"Ctrl", true, kNormal, E::CheckBox1Click},
    {"CheckBox2", K::CheckBox, "GroupBox2", {95, 206, 46, 17}, 13, u"Shif", true, kNormal, E::CheckBox2Click},
    {"CheckBox3", K::CheckBox, "GroupBox2", {154, 206, 63, 17}, 14, u"Alt", true, kNormal, E::CheckBox3Click},
    {"CheckBox4", K::CheckBox, "GroupBox2", {212, 206, 51, 17}, 15, u"EXT", true, kNormal, E::CheckBox4Click},
    {"TabSheet2", K::Page, "PageControl1", {4, 27, 512, 242}, kNoTabStop, u"关于", true, kNormal, E::None},
    {"GroupBox1", K::GroupBox, "TabSheet2", {0, 0, 512, 242}, 0, u"", true, kNormal, E::None},
    {"Label2", K::Label, "GroupBox1", {168, 104, 180, 16}, kNoTabStop, nullptr, true, ControlFont::Address, E::None},
    {"Button2", K::PushButton, "", {216, 279, 99, 25}, 5, u"查询小工具", true, kNormal, E::Button2Click},
};

// The order matters: TForm1::RunMenuItem takes the entry at the TrayMenuItem value minus one, so
// N1 = 1 must stay first and a new entry needs its number in that enumeration.
constexpr MenuItemSpec kTrayMenu[] = {
    {"N1", u"显示", E::N1Click},
    {"N2", u"隐藏", E::N2Click},
    {"N3", u"退出", E::N3Click},
    {"N4", u"关于", E::N4Click},
};

// The children of a parent, by their tab order (those without one first, in table order).
std::vector<const ControlSpec*> Children(std::string_view parent) {
    std::vector<const ControlSpec*> children;
    for (const ControlSpec& control : kControls)
        if (control.parent == parent) children.push_back(&control);
    // The sort must be stable because the two pages share the same tab value; table order then
    // keeps TabSheet1 ahead of TabSheet2.
    std::stable_sort(children.begin(), children.end(),
                     [](const ControlSpec* a, const ControlSpec* b) { return a->tab < b->tab; });
    return children;
}

// Walks the tree depth first and appends the controls that Tab stops at. The visible flag is not
// looked at, so the hidden Edit_SoftVer is in the list too.
void AppendTabStops(std::string_view parent, std::vector<const ControlSpec*>& order) {
    for (const ControlSpec* child : Children(parent)) {
        switch (child->kind) {
        case K::Page:
        // Pages and group boxes are no stops themselves; their children take their place in the
        // order.
        case K::GroupBox: AppendTabStops(child->name, order); break;
        case K::Label:
        case K::StatusBar: break;
        default:
            if (child->tab != kNoTabStop) order.push_back(child);
            // The page control is a stop and its contents follow it at once: PageControl1,
            // HotKey1, Edit1 and so on through CheckBox4, and only then Button2.
            if (child->kind == K::PageControl) AppendTabStops(child->name, order);
            break;
        }
    }
}

// The number must be a single digit with an entry in the table, 1 to 5 for HotKey and Edit and 1
// to 4 for CheckBox, because the lookup result is dereferenced unchecked.
const ControlSpec& Numbered(std::string_view prefix, int number) {
    std::string name(prefix);
    name += static_cast<char>('0' + number);
    return *FindControl(name);  // the table has every numbered control
}

}  // namespace

std::span<const ControlSpec> WindowControls() { return kControls; }

// Exact, case-sensitive search from the top of the table. Null is an ordinary answer: WindowRect
// and PageOf climb from parent to parent until they get it.
const ControlSpec* FindControl(std::string_view name) {
    for (const ControlSpec& control : kControls)
        if (control.name == name) return &control;
    return nullptr;
}

// Adds up the offsets of all ancestors and leaves the size alone. HotKey1 at 106, 28 passes
// GroupBox2 (0, 0), TabSheet1 (4, 27) and PageControl1 (0, 0) and ends at 110, 55.
Rect96 WindowRect(const ControlSpec& control) {
    Rect96 rect = control.rect;
    for (const ControlSpec* parent = FindControl(control.parent); parent != nullptr;
         parent = FindControl(parent->parent)) {
        rect.left += parent->rect.left;
        rect.top += parent->rect.top;
    }
    return rect;
}

int PageOf(const ControlSpec& control) {
    // Starts at the control itself, so a page reports its own number. Label2 climbs through
    // GroupBox1 to TabSheet2 and gives 2; Button1 meets no page and gives 0.
    for (const ControlSpec* at = &control; at != nullptr; at = FindControl(at->parent)) {
        if (at->kind == K::Page) return at->name == "TabSheet1" ? 1 : 2;
    }
    return 0;
}

std::span<const ControlSpec* const> TabOrder() {
    // Built on the first call and kept, since the returned span points into this vector and would
    // dangle if it were an ordinary local.
    static const std::vector<const ControlSpec*> order = [] {
        std::vector<const ControlSpec*> result;
        AppendTabStops("", result);
        return result;
    }();
    return order;
}

const ControlSpec& HotKeyFieldSpec(int slot) { return Numbered("HotKey", slot); }
const ControlSpec& TextFieldSpec(int slot) { return Numbered("Edit", slot); }
const ControlSpec& CheckBoxSpec(int box) { return Numbered("CheckBox", box); }

std::span<const MenuItemSpec> TrayMenuItems() { return kTrayMenu; }

// Any value other than Address gets the normal font.
const FontSpec& FontOf(ControlFont font) {
    static constexpr FontSpec kNormalFont{u"宋体", 12, false};
    static constexpr FontSpec kAddressFont{u"宋体", 16, true};
    return font == ControlFont::Address ? kAddressFont : kNormalFont;
}

// Collects each UTF-16 unit once, in order of first appearance: after "热键1" is in, "热键2" can add
// only the "2".
std::u16string CaptionCharacters() {
    std::u16string characters;
    const auto add = [&characters](const char16_t* caption) {
        // The null test lets controls without a caption, such as the hotkey fields, add nothing.
        for (const char16_t* c = caption; c != nullptr && *c != u'\0'; ++c)
            if (characters.find(*c) == std::u16string::npos) characters += *c;
    };
    add(kApplicationTitle);  // the window's caption: the name and the version
    for (const ControlSpec& control : kControls) add(control.caption);
    for (const MenuItemSpec& item : kTrayMenu) add(item.caption);
    return characters;
}

}  // namespace vostrel
