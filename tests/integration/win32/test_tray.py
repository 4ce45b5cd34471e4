"""The notification-area icon, through a real system tray (trayer) on the X display: it
docks, a double-click shows the hidden window, a right click opens the menu 显示 隐藏 退出 关于
at the cursor, and the icon goes away with the program."""

import shutil
import unittest

from winehost import (IDC_BUTTON1, TIMEOUT, WORK, VostrelTestCase, edit_id, poll)

MENU_ITEMS = 4  # 显示 隐藏 退出 关于
SHOW, HIDE, EXIT = 1, 2, 3


class Tray(VostrelTestCase):
    tray = True

    def docked_icon(self):
        s = self.session
        icons = poll(lambda: s.desk.tray_icons(s.tray_panel), TIMEOUT,
                     what="an icon docked in the tray")
        self.assertEqual(len(icons), 1, icons)
        icon = icons[0]
        return icon["abs_x"] + icon["width"] // 2, icon["abs_y"] + icon["height"] // 2, icon

    def wait_no_icon(self):
        s = self.session
        poll(lambda: not s.desk.tray_icons(s.tray_panel), TIMEOUT, what="the icon to go")

    def open_menu(self, x, y):
        """Right-clicks the icon and waits for the pop-up menu; returns its rectangle."""
        s = self.session
        s.desk.click(x, y, button=3)
        menus = poll(lambda: s.inspect("menus"), TIMEOUT, what="the tray menu")
        self.assertEqual(len(menus), 1)
        return menus[0]["rect"]

    def choose(self, menu, item):
        mx, my, mw, mh = menu
        self.session.desk.click(mx + mw // 2, my + (2 * item - 1) * mh // (2 * MENU_ITEMS))
        poll(lambda: not self.session.inspect("menus"), TIMEOUT, what="the menu to close")

    def test_the_icon_docks_and_a_double_click_shows_the_hidden_window(self):
        s = self.session
        s.start_vostrel()
        x, y, icon = self.docked_icon()
        rect = (icon["abs_x"], icon["abs_y"], icon["width"], icon["height"])
        self.assertGreater(s.desk.distinct_colours(rect), 2, "the program icon is drawn")

        s.set_text(edit_id(1), "kept")
        s.click(IDC_BUTTON1)  # 系统托盘
        s.wait_main_window(visible=False)
        x, y, _ = self.docked_icon()  # the icon stays
        s.desk.click(x, y, button=1, repeat=2)
        s.wait_main_window(visible=True)
        self.assertEqual(s.text(edit_id(1)), "kept")

        self.assertEqual(s.close_vostrel(), 0)
        self.wait_no_icon()

    def test_the_menu_opens_at_the_cursor_and_its_items_hide_show_and_exit(self):
        s = self.session
        s.start_vostrel()
        x, y, _ = self.docked_icon()

        self.choose(self.open_menu(x, y), HIDE)
        s.wait_main_window(visible=False)

        # A single left click does nothing. The menu that a right click opens after it
        # shows that the click has been handled by then.
        s.desk.click(x, y, button=1)
        menu = self.open_menu(x, y)
        self.assertFalse(s.inspect("window")["visible"])
        self.assertLessEqual(abs(menu[0] - x), 2, "the menu's left edge at the cursor")
        shot = s.desk.screenshot(s.dir / "tray-menu.png",
                                 (menu[0] - 20, menu[1] - 20, menu[2] + 40, menu[3] + 40))
        (WORK / "screenshots").mkdir(exist_ok=True)
        shutil.copy(shot, WORK / "screenshots" / "tray-menu.png")
        self.choose(menu, SHOW)
        s.wait_main_window(visible=True)

        self.choose(self.open_menu(x, y), EXIT)
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        self.wait_no_icon()


if __name__ == "__main__":
    unittest.main()
