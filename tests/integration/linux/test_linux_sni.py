"""The tray icon of the Linux program on a StatusNotifier tray, as the panels of XFCE, KDE
Plasma and GNOME (AppIndicator extension) run it: a watcher of the tests' own on a
private session bus. The item's activation shows the window; the menu 显示 隐藏 退出 关于
that the item publishes through DBusMenu works item by item; a ContextMenu request opens
the program's own menu; 退出 takes the item away."""

import unittest

import dbus

from linux_session import (TIMEOUT, TRAY_MENU, UPDATE_QUERY, WORK, VostrelTestCase, config_text,
                           poll)
from sni import StatusNotifierHost

ITEMS = TRAY_MENU


class StatusNotifierTray(VostrelTestCase):

    def setUp(self):
        super().setUp()
        s = self.session
        # Qt looks for the watcher once, at start: it must be there before the program.
        self.host = StatusNotifierHost(WORK)
        self.addCleanup(self.host.stop)
        s.config.write_text(config_text([(0x71, "tray")] + [(0, "")] * 4), "utf-8")
        s.start_vostrel(DBUS_SESSION_BUS_ADDRESS=self.host.address)
        name = poll(lambda: self.host.items(), TIMEOUT, what="the item registered")[0]
        self.item = self.host.item(name)
        poll(lambda: [label for _, label in self.item.menu_items()] == ITEMS, TIMEOUT,
             what="the menu published")
        self.ids = {label: entry for entry, label in self.item.menu_items()}

    def choose(self, label):
        self.item.click(self.ids[label])

    def test_activation_and_every_menu_item(self):
        s = self.session
        # 隐藏 hides: the window is unmapped; the hotkey still pastes.
        self.choose("隐藏")
        s.wait_main_window(visible=False)
        s.start_target()
        s.press("F2")
        s.wait_target_text("tray")
        # A click on the icon (Activate, the only click a StatusNotifier host reports)
        # shows it, as a double-click does on an XEmbed tray.
        self.item.activate()
        s.wait_main_window()
        # 系统托盘 hides, 显示 shows.
        s.desk.focus(s.main_window)
        s.click("Button1")
        s.wait_main_window(visible=False)
        self.choose("显示")
        s.wait_main_window()
        # 关于 opens the update page and leaves the window as it is.
        self.choose("关于")
        poll(lambda: s.browser_log.exists(), TIMEOUT, what="the update page opened")
        self.assertTrue(s.browser_log.read_text().strip().endswith(UPDATE_QUERY))
        self.assertTrue(s.desk.is_viewable(s.main_window))
        # 退出 ends the program with exit code 0, and the item goes away.
        try:
            self.choose("退出")
        except dbus.exceptions.DBusException:
            pass  # the program may end before it answers
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        poll(lambda: not self.host.items(), TIMEOUT, what="the item unregistered")
        self.assertIn("unregistered " + self.item.service + "/StatusNotifierItem", self.host.log())

    def test_a_context_menu_request_opens_the_programs_menu_at_the_cursor(self):
        s = self.session
        s.desk.mouse_move(300, 200)
        before = {w["id"] for w in s.desk.tree()}

        def menu_at_cursor():
            # A new top-level window, mapped where the cursor was (it may show first at
            # the origin, before it is moved).
            for window in s.desk.tree():
                if (window["id"] not in before and window["depth"] == 1
                        and (window["abs_x"], window["abs_y"]) == (300, 200)
                        and window["height"] > 40 and s.desk.is_viewable(window["id"])):
                    return window
            return None

        self.item.context_menu(300, 200)
        found = poll(menu_at_cursor, TIMEOUT, what="the program's menu at the cursor")
        row = found["height"] / len(ITEMS)
        s.desk.click(found["abs_x"] + found["width"] // 2, int(found["abs_y"] + row * 1.5))
        s.wait_main_window(visible=False)    # 隐藏


if __name__ == "__main__":
    unittest.main()
