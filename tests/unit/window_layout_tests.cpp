// The window's description in the core against the tests' own table of it, and the one
// table of events: every control's click and every menu item reach the right handler.
#include <gtest/gtest.h>

#include <set>

#include "core/text.h"
#include "core/window_layout.h"
#include "expected_tables.h"
#include "fakes.h"

namespace vostrel::testing {
namespace {

using Row = std::map<std::string, std::string>;
using Calls = std::vector<std::string>;

// The names have to match the kind column of the expected table letter for letter. The switch has
// no default label, so a compiler can warn about a kind added later; the final return covers
// values outside the enumeration.
const char* KindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::StatusBar: return "StatusBar";
    case ControlKind::PushButton: return "PushButton";
    case ControlKind::TextField: return "TextField";
    case ControlKind::PageControl: return "PageControl";
    case ControlKind::Page: return "Page";
    case ControlKind::GroupBox: return "GroupBox";
    case ControlKind::Label: return "Label";
    case ControlKind::HotKeyField: return "HotKeyField";
    case ControlKind::CheckBox: return "CheckBox";
    }
    return "?";
}

// The table writes a dash where there is no value, such as the parent of a top-level control.
std::string OrDash(std::string_view text) { return text.empty() ? "-" : std::string(text); }
// Only a null caption becomes a dash; an empty one stays an empty text, so the two remain
// different in the comparison.
std::string Caption(const char16_t* caption) { return caption == nullptr ? "-" : ToUtf8(caption); }

// The table is parsed once, on first use, and then stays in place. ExpectedRow hands out pointers
// into it, so the rows must not be rebuilt or moved.
const std::vector<Row>& ExpectedWindow() {
    static const std::vector<Row> rows = ParseTable(ExpectedWindowTable());
    return rows;
}

// Gives null for an unknown name. The dash used for no parent is not a control's name either, and
// this is what ends the walk up the parents.
const Row* ExpectedRow(std::string_view name) {
    for (const Row& row : ExpectedWindow())
        if (row.at("name") == name) return &row;
    return nullptr;
}

// The names are compared as sets first, which reports both a control missing from the description
// and one the table does not know. The fields are then compared control by control.
TEST(WindowLayout, EveryControlAsTheTestsExpectIt) {
    std::set<std::string> expected;
    for (const Row& row : ExpectedWindow()) expected.insert(row.at("name"));
    std::set<std::string> described;
    for (const ControlSpec& control : WindowControls()) described.insert(std::string(control.name));
    EXPECT_EQ(described, expected);

    for (const ControlSpec& control : WindowControls()) {
        const Row* row = ExpectedRow(control.name);
        // The comparison of names above has already reported this control, so it is passed over
        // here instead of dereferencing null.
        if (row == nullptr) continue;
        SCOPED_TRACE(std::string(control.name));
        EXPECT_EQ(KindName(control.kind), row->at("kind"));
        EXPECT_EQ(OrDash(control.parent), row->at("parent"));
        EXPECT_EQ(std::to_string(control.rect.left), row->at("left"));
        EXPECT_EQ(std::to_string(control.rect.top), row->at("top"));
        EXPECT_EQ(std::to_string(control.rect.width), row->at("width"));
        EXPECT_EQ(std::to_string(control.rect.height), row->at("height"));
        EXPECT_EQ(control.tab == kNoTabStop ? "-" : std::to_string(control.tab), row->at("tab"));
        EXPECT_EQ(Caption(control.caption), row->at("caption"));
        EXPECT_EQ(control.visible ? "1" : "0", row->at("visible"));
        EXPECT_EQ(control.font == ControlFont::Address ? "Address" : "Normal", row->at("font"));
    }
}

// The expected place is added up from the table alone, from the control through each parent to the
// window, and WindowRect must reach the same sum on its own.
TEST(WindowLayout, PlacesInTheWindowAddTheParentsOffsets) {
    for (const Row& row : ExpectedWindow()) {
        int left = std::stoi(row.at("left"));
        int top = std::stoi(row.at("top"));
        for (const Row* parent = ExpectedRow(row.at("parent")); parent != nullptr;
             parent = ExpectedRow(parent->at("parent"))) {
            left += std::stoi(parent->at("left"));
            top += std::stoi(parent->at("top"));
        }
        const ControlSpec* control = FindControl(row.at("name"));
        ASSERT_NE(control, nullptr) << row.at("name");
        const Rect96 rect = WindowRect(*control);
        EXPECT_EQ(std::make_pair(rect.left, rect.top), std::make_pair(left, top)) << row.at("name");
    }
    EXPECT_EQ(PageOf(*FindControl("Button1")), 0);
    EXPECT_EQ(PageOf(*FindControl("CheckBox4")), 1);
    EXPECT_EQ(PageOf(*FindControl("Label2")), 2);
}

// The whole sequence is compared, so a control that moves, drops out or gains a tab stop fails the
// test. Within the slots each hotkey field comes right before its text field.
TEST(WindowLayout, TabVisitsTheWindowThenThePagesControlsRowByRow) {
    std::vector<std::string> order;
    for (const ControlSpec* control : TabOrder()) order.emplace_back(control->name);
    EXPECT_EQ(order, (std::vector<std::string>{"Button1", "Edit_SoftVer", "Button_Update", "PageControl1", "HotKey1",
                                               "Edit1", "HotKey2", "Edit2", "HotKey3", "Edit3", "HotKey4", "Edit4",
                                               "HotKey5", "Edit5", "Button_Save", "Button3", "CheckBox1",
                                               "CheckBox2", "CheckBox3", "CheckBox4", "Button2"}));
}

// Slots and boxes are numbered from 1, like the names, and not from 0.
TEST(WindowLayout, NumberedFieldsAndBoxes) {
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(HotKeyFieldSpec(slot).name, "HotKey" + std::to_string(slot));
        EXPECT_EQ(TextFieldSpec(slot).name, "Edit" + std::to_string(slot));
    }
    for (int box = 1; box <= 4; ++box) EXPECT_EQ(CheckBoxSpec(box).name, "CheckBox" + std::to_string(box));
}

// The pairs are kept in vectors, so the order of the menu items is checked along with their names
// and captions.
TEST(TrayMenu, ItemsAndCaptionsAsTheTestsExpectThem) {
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Row& row : ParseTable(ExpectedTrayMenuTable())) expected.emplace_back(row.at("name"), row.at("caption"));
    std::vector<std::pair<std::string, std::string>> described;
    for (const MenuItemSpec& item : TrayMenuItems()) described.emplace_back(std::string(item.name), ToUtf8(item.caption));
    EXPECT_EQ(described, expected);
}

// ---- the table of events -------------------------------------------------------------------

// What a handler does to the system, called directly and reached through its event.
Calls LogOf(void (TForm1::*handler)()) {
    Desktop d;
    d.Create();
    // On a new window every held set is empty, so clicking an unticked box would change nothing
    // and log nothing. The caller requires a log that is not empty, so the boxes have to be ticked
    // first.
    d.window.checks.assign(4, true);  // a box click then changes every field
    d.log.Clear();
    d.Run([&] { (d.form.*handler)(); });
    return d.log.calls;
}

// Builds the same starting state as the overload above, in a window of its own. Any difference
// between the two logs then comes from how the handler was reached. The two setups must be changed
// together.
Calls LogOf(WindowEvent event) {
    Desktop d;
    d.Create();
    d.window.checks.assign(4, true);  // a box click then changes every field
    d.log.Clear();
    d.form.OnEvent(event);
    return d.log.calls;
}

TEST(WindowEvents, EveryControlAndMenuItemReachesItsHandler) {
    struct Case { std::string_view source; void (TForm1::*handler)(); };
    const Case cases[] = {
        {"Button1", &TForm1::Button1Click},         {"Button_Update", &TForm1::Button_UpdateClick},
        {"Button2", &TForm1::Button2Click},         {"Button_Save", &TForm1::Button_SaveClick},
        {"Button3", &TForm1::Button3Click},         {"CheckBox1", &TForm1::CheckBox1Click},
        {"CheckBox2", &TForm1::CheckBox2Click},     {"CheckBox3", &TForm1::CheckBox3Click},
        {"CheckBox4", &TForm1::CheckBox4Click},     {"N1", &TForm1::N1Click},
        {"N2", &TForm1::N2Click},                   {"N3", &TForm1::N3Click},
        {"N4", &TForm1::N4Click},
    };
    // Starts with everything that raises an event, and each case takes its own name out. What is
    // left at the end is a control or menu item without a case.
    std::set<std::string_view> clickable;
    for (const ControlSpec& control : WindowControls())
        if (control.click != WindowEvent::None) clickable.insert(control.name);
    for (const MenuItemSpec& item : TrayMenuItems()) clickable.insert(item.name);

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        // erase returns the number of names removed, so 0 means that this source raises no event
        // or was listed twice.
        EXPECT_EQ(clickable.erase(c.source), 1u) << "raises an event";
        WindowEvent event = WindowEvent::None;
        // A source is either a control or a menu item, so the event comes from whichever of the
        // two tables knows the name.
        if (const ControlSpec* control = FindControl(c.source)) event = control->click;
        for (const MenuItemSpec& item : TrayMenuItems())
            if (item.name == c.source) event = item.event;
        const Calls direct = LogOf(c.handler);
        // Without this check, a handler that logs nothing would match an event that reaches no
        // handler, and the comparison below would prove nothing.
        EXPECT_FALSE(direct.empty());
        EXPECT_EQ(LogOf(event), direct);
    }
    EXPECT_TRUE(clickable.empty()) << "a control whose event no case covers";
}

TEST(WindowEvents, AnErrorInAHandlerIsShownAndTheEntryReturns) {
    Desktop d;
    d.Create();
    // The first write of the save fails, which makes the handler raise an error. OnEvent has to
    // catch it and show it once; if it escaped, the test would end with an exception.
    d.profile.refuseFromWrite = 1;
    d.log.Clear();
    d.form.OnEvent(WindowEvent::Button_SaveClick);
    EXPECT_EQ(d.errors.shown.size(), 1u);
}

}  // namespace
}  // namespace vostrel::testing
