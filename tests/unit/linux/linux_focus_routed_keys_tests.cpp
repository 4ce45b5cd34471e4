// The paste keystroke's route on GNOME: XTest while an Xwayland window has the focus, the
// session's own keyboard otherwise; a chord stays on the route it began on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/session/focus_routed_keys.h"
#include "linux/gnome/unknown_focus.h"

namespace vostrel::session {
namespace {

class LoggingKeys : public IKeyInjector {
public:
    LoggingKeys(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void KeybdEvent(std::uint8_t vk, std::uint8_t, std::uint32_t flags, std::uintptr_t) override {
        log_.push_back(name_ + ((flags & kKeyEventKeyUp) != 0 ? " up " : " down ") + std::to_string(vk));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

constexpr std::uint8_t kCtrl = kVkControl, kV = kVkV, kAlt = kVkMenu, k1 = kVkDigit1;

struct Step {
    bool xFocused;  // where the focus is when this key is sent
    std::uint8_t vk;
    bool up;
    const char* expected;  // the line logged, or "" when dropped
};

void Send(const std::vector<Step>& steps, bool withNative) {
    std::vector<std::string> log;
    LoggingKeys x("x", log);
    bool focused = false;
    FocusRoutedKeys keys(x, withNative ? std::make_unique<LoggingKeys>("native", log) : nullptr,
                         [&focused] { return focused; });
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        focused = step.xFocused;
        keys.KeybdEvent(step.vk, 0, step.up ? kKeyEventKeyUp : 0, 0);
        if (*step.expected != '\0') expected.emplace_back(step.expected);
    }
    EXPECT_EQ(log, expected);
}

TEST(FocusRoutedKeys, EachPasteGoesWhereTheFocusIsAndAChordStaysOnItsRoute) {
    // A paste as the program sends it: 1 and Alt let go, then Ctrl+V.
    Send({{true, k1, true, "x up 49"},
         {true, kAlt, true, "x up 18"},
         {true, kCtrl, false, "x down 17"},
         {true, kV, false, "x down 86"},
         {true, kV, true, "x up 86"},
         {true, kCtrl, true, "x up 17"},
         // The focus moved to a Wayland window: the next paste takes the other route.
         {false, k1, true, "native up 49"},
         {false, kAlt, true, "native up 18"},
         {false, kCtrl, false, "native down 17"},
         {false, kV, false, "native down 86"},
         // The focus moves in the middle of the chord: its keys still go together.
         {true, kV, true, "native up 86"},
         {true, kCtrl, true, "native up 17"},
         {true, kCtrl, false, "x down 17"},
         {false, kV, false, "x down 86"},
         {false, kV, true, "x up 86"},
         {false, kCtrl, true, "x up 17"}},
        true);
}

TEST(FocusRoutedKeys, WithoutTheSessionsKeyboardOnlyXwaylandsWindowsGetKeys) {
    Send({{false, kCtrl, false, ""},
         {true, kV, false, ""},
         {true, kV, true, ""},
         {true, kCtrl, true, ""},
         {true, kCtrl, false, "x down 17"},
         {true, kCtrl, true, "x up 17"}},
        false);
}

// The focused window: X's names while an Xwayland window has the focus; else a Wayland
// window of unknown kind, and X is not asked for a window it does not have.
TEST(XWindowElseUnknown, XNamesItsOwnWindowsAndAnyOtherIsOfUnknownKind) {
    bool focused = true;
    int asked = 0;
    const auto window = gnome::XWindowElseUnknown(
        [&asked] {
            ++asked;
            return common::FocusedWindow{{u"xterm", u"XTerm"}, 42};
        },
        [&focused] { return focused; });
    common::FocusedWindow seen = window();
    EXPECT_EQ(seen.names, (std::vector<Text>{u"xterm", u"XTerm"}));
    EXPECT_EQ(seen.pid, 42);
    EXPECT_FALSE(seen.kindUnknown);
    focused = false;
    seen = window();
    EXPECT_TRUE(seen.names.empty());
    EXPECT_TRUE(seen.kindUnknown);
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace vostrel::session
