// The focused X window as followed from the window manager's _NET_ACTIVE_WINDOW, over a
// stand-in for X that counts what it is asked.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/x11/focus_follow.h"

namespace vostrel::x11 {
namespace {

common::FocusedWindow App(const char16_t* name, long pid) {
    common::FocusedWindow window;
    window.names = {name};
    window.pid = pid;
    return window;
}

struct FakeX : FocusQueries {
    std::optional<unsigned long> active;  // the root's property; nothing: not set
    unsigned long inputFocus = 0;
    std::map<unsigned long, common::FocusedWindow> applications;
    std::vector<unsigned long> watches;
    int asked = 0;  // every question, of any kind

    std::optional<unsigned long> ActiveWindow() override {
        ++asked;
        return active;
    }
    unsigned long FocusOfInput() override {
        ++asked;
        return inputFocus;
    }
    common::FocusedWindow Application(unsigned long window) override {
        ++asked;
        EXPECT_NE(window, 0u) << "no window has no application to ask for";
        const auto found = applications.find(window);
        return found != applications.end() ? found->second : common::FocusedWindow{};
    }
    void Watch(unsigned long window) override { watches.push_back(window); }
};

std::u16string FirstName(const common::FocusedWindow& window) {
    return window.names.empty() ? std::u16string() : std::u16string(window.names.front());
}

TEST(FocusFollower, APasteAsksXNothingWhileTheWindowManagerNamesTheActiveWindow) {
    FakeX x;
    x.active = 0x100;
    x.applications = {{0x100, App(u"xfce4-terminal", 11)}, {0x200, App(u"zenity", 22)}};
    FocusFollower follower(x);
    EXPECT_TRUE(follower.following());
    EXPECT_EQ(x.watches, std::vector<unsigned long>{0x100});

    const int asked = x.asked;
    for (int paste = 0; paste < 3; ++paste) {
        EXPECT_EQ(follower.Window(), 0x100u);
        EXPECT_EQ(FirstName(follower.Application()), u"xfce4-terminal");
        EXPECT_EQ(follower.Application().pid, 11);
    }
    EXPECT_EQ(x.asked, asked) << "the pastes read what is kept";

    // The focus moves: the new window is watched instead of the old one, and named.
    x.active = 0x200;
    follower.ActiveWindowChanged();
    EXPECT_EQ(follower.Window(), 0x200u);
    EXPECT_EQ(FirstName(follower.Application()), u"zenity");
    EXPECT_EQ(x.watches, (std::vector<unsigned long>{0x100, 0x200}));

    // A change of the old window's names changes nothing; the active one's is read.
    x.applications[0x100] = App(u"renamed", 33);
    follower.ApplicationChanged(0x100);
    EXPECT_EQ(FirstName(follower.Application()), u"zenity");
    x.applications[0x200] = App(u"konsole", 44);
    follower.ApplicationChanged(0x200);
    EXPECT_EQ(FirstName(follower.Application()), u"konsole");
    EXPECT_EQ(follower.Application().pid, 44);

    // A change of the root's other properties re-reads the same window: watched once.
    follower.ActiveWindowChanged();
    EXPECT_EQ(x.watches, (std::vector<unsigned long>{0x100, 0x200}));
}

TEST(FocusFollower, NoActiveWindowNamedIsNoFocusedWindow) {
    // mutter while a Wayland window has the focus (its 1x1 window counts as none).
    FakeX x;
    x.active = 0;
    x.inputFocus = 0x300;  // not asked: the window manager's word counts
    x.applications = {{0x300, App(u"xterm", 1)}};
    FocusFollower follower(x);
    EXPECT_TRUE(follower.following());
    EXPECT_EQ(follower.Window(), 0u);
    EXPECT_TRUE(follower.Application().names.empty());
    EXPECT_TRUE(x.watches.empty());
    follower.ApplicationChanged(0);
    EXPECT_TRUE(follower.Application().names.empty());
}

TEST(FocusFollower, WithoutTheWindowManagersPropertyTheInputFocusIsAskedEachTime) {
    FakeX x;
    x.inputFocus = 0x400;
    x.applications = {{0x400, App(u"xterm", 1)}, {0x500, App(u"gedit", 2)}, {0x600, App(u"kate", 3)}};
    FocusFollower follower(x);
    EXPECT_FALSE(follower.following());
    EXPECT_EQ(FirstName(follower.Application()), u"xterm");
    // Nothing reports a change of the input focus: the next paste asks again.
    x.inputFocus = 0x500;
    EXPECT_EQ(follower.Window(), 0x500u);
    EXPECT_EQ(FirstName(follower.Application()), u"gedit");
    x.inputFocus = 0;
    EXPECT_TRUE(follower.Application().names.empty());

    // A window manager starts and sets the property: followed from then on.
    x.active = 0x600;
    follower.ActiveWindowChanged();
    EXPECT_TRUE(follower.following());
    x.inputFocus = 0x400;
    EXPECT_EQ(FirstName(follower.Application()), u"kate");

    // It ends and deletes it: asked again, and the window is no longer watched.
    x.active.reset();
    follower.ActiveWindowChanged();
    EXPECT_FALSE(follower.following());
    EXPECT_EQ(x.watches.back(), 0u);
    EXPECT_EQ(FirstName(follower.Application()), u"xterm");
}

}  // namespace
}  // namespace vostrel::x11
