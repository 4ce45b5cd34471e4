"""The notification-area icon, through a real system tray (trayer) on the X display: it
docks, a double-click shows the hidden window, a right click opens the menu 显示 隐藏 退出 关于
at the cursor, the icon comes back when the taskbar is re-created, and it goes away with the
program."""

import unittest

from winehost import IDC_BUTTON1, MAIN_CAPTION, TIMEOUT, VostrelTestCase, edit_id, poll


class Tray(VostrelTestCase):
    tray = True

    def test_the_icon_docks_and_a_double_click_shows_the_hidden_window(self):
        s = self.session
        s.start_vostrel()
        x, y, icon = s.docked_icon()
        rect = (icon["abs_x"], icon["abs_y"], icon["width"], icon["height"])
        self.assertGreater(s.desk.distinct_colours(rect), 2, "the program icon is drawn")

        s.set_text(1, "kept")
        s.click(IDC_BUTTON1)  # 系统托盘
        s.wait_main_window(visible=False)
        x, y, _ = s.docked_icon()  # the icon stays
        s.desk.click(x, y, button=1, repeat=2)
        s.wait_main_window(visible=True)
        self.assertEqual(s.text(edit_id(1)), "kept")

        self.assertEqual(s.close_vostrel(), 0)
        s.wait_no_icon()

    def test_the_menu_opens_at_the_cursor_and_its_items_hide_show_and_exit(self):
        s = self.session
        s.start_vostrel()
        x, y, _ = s.docked_icon()

        s.choose(s.open_tray_menu(x, y), "隐藏")
        s.wait_main_window(visible=False)

        # A single left click does nothing. The menu that a right click opens after it
        # shows that the click has been handled by then.
        s.desk.click(x, y, button=1)
        menu = s.open_tray_menu(x, y)
        self.assertFalse(s.inspect("window")["visible"])
        self.assertLessEqual(abs(menu[0] - x), 2, "the menu's left edge at the cursor")
        s.screenshot("tray-menu", (menu[0] - 20, menu[1] - 20, menu[2] + 40, menu[3] + 40))
        s.choose(menu, "显示")
        s.wait_main_window(visible=True)

        s.choose(s.open_tray_menu(x, y), "退出")
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        s.wait_no_icon()

    def test_a_re_created_taskbar_gets_the_icon_back_once(self):
        s = self.session
        s.start_vostrel()
        s.docked_icon()

        # Announced while the tray still shows the icon: it stays, and only once.
        self.assertTrue(s.inspect("broadcast", "TaskbarCreated")["done"])
        s.click(IDC_BUTTON1)  # 系统托盘
        s.wait_main_window(visible=False)
        s.docked_icon()

        # A shell that restarts has lost every icon, then announces the new taskbar.
        removed = s.inspect("tray-forget")["removed"]
        self.assertEqual(len(removed), 1, f"the program's one icon: {removed}")
        s.wait_no_icon()
        self.assertTrue(s.inspect("broadcast", "TaskbarCreated")["done"])
        x, y, icon = s.docked_icon()
        rect = (icon["abs_x"], icon["abs_y"], icon["width"], icon["height"])
        self.assertGreater(s.desk.distinct_colours(rect), 2, "the program icon is drawn")

        # The icon added again works: a double-click shows the hidden window.
        s.desk.click(x, y, button=1, repeat=2)
        s.wait_main_window(visible=True)
        s.docked_icon()
        self.assertEqual(s.close_vostrel(), 0)
        s.wait_no_icon()



class TrayUnderAWindowManager(VostrelTestCase):
    tray = True

    def test_show_leaves_a_minimised_window_minimised_with_its_taskbar_entry(self):
        s = self.session
        s.track("openbox", s.desk.start_window_manager(s.dir / "wm-config"))
        s.start_vostrel()
        wid = s.desk.search(MAIN_CAPTION)[0]
        s.desk.xdotool("windowminimize", "--sync", str(wid))
        poll(lambda: s.inspect("window")["iconic"], TIMEOUT, what="the window minimised")
        self.assertFalse(s.inspect("window")["foreground"])

        x, y, _ = s.docked_icon()
        s.choose(s.open_tray_menu(x, y), "显示")
        # Shown again means activated; it stays minimised, off the screen, in the taskbar.
        poll(lambda: s.inspect("window")["foreground"], TIMEOUT, what="the window activated")
        info = s.inspect("window")
        self.assertTrue(info["visible"] and info["iconic"], info)
        self.assertEqual(s.desk.wm_state(wid), "Iconic")
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", s.desk.net_wm_state(wid))
        self.assertFalse(s.desk.is_viewable(wid))
        self.assertEqual(s.close_vostrel(), 0)


if __name__ == "__main__":
    unittest.main()
