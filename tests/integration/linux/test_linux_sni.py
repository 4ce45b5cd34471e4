"""The tray icon of the Linux program on a StatusNotifier tray, as the panels of XFCE, KDE
Plasma and GNOME (AppIndicator extension) run it: a watcher of the tests' own on a
private session bus. The item's activation shows the window; the menu 显示 隐藏 退出 关于
that the item publishes through DBusMenu works item by item; a ContextMenu request opens
the program's own menu; 退出 takes the item away. When the watcher leaves, a hidden window
is minimised and 隐藏 minimises; when it comes back, the item registers again."""

import unittest

import dbus

from linux_session import (TIMEOUT, TRAY_MENU, UPDATE_QUERY, WORK, VostrelTestCase, config_text,
                           poll)
from sni import StatusNotifierHost
from xdesktop import stop_process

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
        before = s.shown_windows()
        self.item.context_menu(300, 200)
        found = s.wait_menu(before, (300, 200), what="the program's menu")
        s.click_menu_item(found, "隐藏")
        s.wait_main_window(visible=False)    # 隐藏

    def test_the_watcher_leaves_and_comes_back(self):
        s = self.session
        desk = s.desk
        window = s.main_window
        self.addCleanup(stop_process, desk.start_window_manager(s.dir / "wm-config"))
        placed = poll(lambda: desk.geometry(window) if desk.wm_state(window) == "Normal" else None,
                      TIMEOUT, what="the window managed")[:2]

        def wait(state, what):
            """Normal: shown where it was placed (openbox animates a restore); Iconic:
            minimised and in the window manager's list; None: withdrawn."""
            def reached():
                if state is None:
                    return window not in desk.client_list()
                if desk.wm_state(window) != state or window not in desk.client_list():
                    return False
                return (state == "Iconic") != (desk.is_viewable(window)
                                               and desk.geometry(window)[:2] == placed)
            poll(reached, TIMEOUT, what=f"{what}: the window {state or 'withdrawn'} "
                                        f"(state {desk.wm_state(window)})")

        self.choose("隐藏")
        wait(None, "隐藏 with a watcher")
        # The panel ends: the hidden window has nothing left to bring it back but the taskbar.
        self.host.leave()
        wait("Iconic", "the watcher gone")
        desk.xdotool("windowactivate", str(window))
        wait("Normal", "restored from the taskbar")
        # 隐藏, reached while no watcher is there, minimises.
        self.choose("隐藏")
        wait("Iconic", "隐藏 with no watcher")
        # The panel starts again: the item registers again, and its activation shows the
        # window; hiding withdraws it again.
        self.host.come_back()
        poll(lambda: self.host.items(), TIMEOUT, what="the item registered again")
        self.item.activate()
        wait("Normal", "the item activated")
        self.choose("隐藏")
        wait(None, "隐藏 with the watcher back")


if __name__ == "__main__":
    unittest.main()
