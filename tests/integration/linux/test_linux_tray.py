"""The tray icon of the Linux program in an XEmbed tray (trayer): its menu 显示, 隐藏,
退出, 关于, and the double-click that brings the window back."""

import unittest

from linux_session import MAIN_CAPTION, TIMEOUT, VostrelTestCase, config_text, poll
from xdesktop import stop_process

ITEMS = ["显示", "隐藏", "退出", "关于"]


class Tray(VostrelTestCase):

    def setUp(self):
        super().setUp()
        s = self.session
        tray, self.panel = s.desk.start_tray()
        self.addCleanup(stop_process, tray)
        s.config.write_text(config_text([(0x71, "tray")] + [(0, "")] * 4), "utf-8")
        s.start_vostrel()
        self.icon = poll(lambda: s.desk.tray_icons(self.panel), TIMEOUT, what="the docked icon")[0]

    def icon_centre(self):
        icon = self.icon
        return icon["abs_x"] + icon["width"] // 2, icon["abs_y"] + icon["height"] // 2

    def choose(self, item):
        """Opens the menu with the right button and clicks one of its four items."""
        s = self.session
        x, y = self.icon_centre()
        before = {w["id"] for w in s.desk.tree()}

        def menu():
            for window in s.desk.tree():
                if (window["id"] not in before and window["depth"] == 1
                        and window["height"] > 40 and s.desk.is_viewable(window["id"])):
                    return window
            return None

        s.desk.click(x, y, button=3)
        found = poll(menu, TIMEOUT, what="the tray menu")
        s.screenshot("tray-menu", (found["abs_x"], found["abs_y"], found["width"], found["height"]))
        row = found["height"] / len(ITEMS)
        s.desk.click(found["abs_x"] + found["width"] // 2,
                     int(found["abs_y"] + row * (ITEMS.index(item) + 0.5)))

    def test_hide_from_the_menu_then_a_double_click_shows_the_window(self):
        s = self.session
        self.choose("隐藏")
        s.desk.wait_no_window(MAIN_CAPTION)
        s.start_target()
        s.press("F2")
        s.wait_target_text("tray")
        x, y = self.icon_centre()
        s.desk.click(x, y, repeat=2)
        s.main_window = s.desk.wait_window(MAIN_CAPTION)

    def test_about_opens_the_update_page(self):
        s = self.session
        self.choose("关于")
        poll(lambda: s.browser_log.exists(), TIMEOUT, what="the update page opened")
        self.assertTrue(s.browser_log.read_text().strip().endswith("/?v=ZEPHRAN1.01.20200530"))

    def test_exit_ends_the_program_and_removes_the_icon(self):
        s = self.session
        self.choose("退出")
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        poll(lambda: not s.desk.tray_icons(self.panel), TIMEOUT, what="no icon in the tray")
        s.start_target()
        s.press("F2")
        s.wait_target_log("press F2")


if __name__ == "__main__":
    unittest.main()
