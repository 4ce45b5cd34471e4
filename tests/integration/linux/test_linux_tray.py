"""The tray icon of the Linux program in an XEmbed tray (trayer, and the trays of window
managers and panels that still speak XEmbed): its menu 显示, 隐藏, 退出, 关于, opened by
the right button's release, and a double-click with any button that brings the window
back."""

import signal
import unittest

from linux_session import (ERROR_CAPTION, MAIN_CAPTION, TIMEOUT, UPDATE_QUERY, VostrelTestCase,
                           config_text, poll)
from xdesktop import stop_process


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
        before = s.shown_windows()
        s.desk.click(x, y, button=3)
        found = s.wait_menu(before, (x, y))
        s.screenshot("tray-menu", (found["abs_x"], found["abs_y"], found["width"], found["height"]))
        s.click_menu_item(found, item)

    def hide(self):
        s = self.session
        s.desk.focus(s.main_window)
        s.click("Button1")                      # 系统托盘
        s.wait_main_window(visible=False)

    def test_hide_from_the_menu_then_a_double_click_shows_the_window(self):
        s = self.session
        self.choose("隐藏")
        s.wait_main_window(visible=False)
        s.start_target()
        s.press("F2")
        s.wait_target_text("tray")
        x, y = self.icon_centre()
        s.desk.click(x, y, repeat=2)
        s.wait_main_window()

    def test_a_double_click_with_any_button_shows_the_hidden_window(self):
        s = self.session
        x, y = self.icon_centre()
        for button, name in ((1, "left"), (2, "middle"), (3, "right")):
            with self.subTest(button=name):
                self.hide()
                before = s.shown_windows()
                s.desk.click(x, y, button=button, repeat=2)
                s.wait_main_window()
                # The right button's first release opened the menu; its second press,
                # which the menu took, closed it before the window was shown.
                self.assertIsNone(s.new_menu(before))

    def test_single_clicks_and_the_right_press_do_nothing_the_release_opens_the_menu(self):
        s = self.session
        desk = s.desk
        x, y = self.icon_centre()
        self.hide()
        # The right button held down: then a middle double-click, which shows the window.
        # The icon's events are handled in order, so once the window is shown the press
        # has been handled: it opened no menu.
        before = s.shown_windows()
        desk.mouse_move(x, y)
        desk.xdotool("mousedown", "3")
        try:
            desk.xdotool("click", "--repeat", "2", "--delay", "80", "2")
            s.wait_main_window()
            self.assertIsNone(s.new_menu(before), "a menu opened on the press")
        finally:
            desk.xdotool("mouseup", "3")
        # The release opens it, where the cursor is.
        menu = s.wait_menu(before, (x, y))
        s.click_menu_item(menu, "隐藏")
        s.wait_main_window(visible=False)

        # A single left and a single middle click, then a right click: once its menu is
        # open, the clicks before it have been handled, and the window is still hidden.
        before = s.shown_windows()
        desk.click(x, y, button=1)
        desk.click(x, y, button=2)
        desk.click(x, y, button=3)
        s.wait_menu(before, (x, y))
        self.assertEqual(desk.search(MAIN_CAPTION), [], "a single click showed the window")
        desk.key("Escape")
        poll(lambda: s.new_menu(before) is None, TIMEOUT, what="the menu closed")
        self.assertIsNone(s.vostrel.poll())

    def test_about_opens_the_update_page(self):
        s = self.session
        self.choose("关于")
        poll(lambda: s.browser_log.exists(), TIMEOUT, what="the update page opened")
        self.assertTrue(s.browser_log.read_text().strip().endswith(UPDATE_QUERY))

    def test_exit_ends_the_program_and_removes_the_icon(self):
        s = self.session
        self.choose("退出")
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        poll(lambda: not s.desk.tray_icons(self.panel), TIMEOUT, what="no icon in the tray")
        s.start_target()
        s.press("F2")
        s.wait_target_log("press F2")

    def test_sigterm_sigint_and_sighup_end_the_program_as_exit_does(self):
        """kill, Ctrl+C in a terminal and the end of a session: the same end as 退出, with
        the window shown or hidden to the tray; the settings file is not written. The next
        start takes the lock again."""
        s = self.session
        before = s.config.read_bytes()
        s.start_target()
        for count, (sig, hidden) in enumerate(((signal.SIGTERM, False), (signal.SIGINT, True),
                                               (signal.SIGHUP, False)), start=1):
            with self.subTest(signal=sig.name):
                s.press_in_target("F2")
                s.wait_target_text("tray" * count)
                if hidden:
                    self.hide()
                s.vostrel.send_signal(sig)
                self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
                poll(lambda: not s.desk.tray_icons(self.panel), TIMEOUT, what="no icon in the tray")
                s.wait_main_window(visible=False)
                self.assertEqual(s.config.read_bytes(), before)
                # F2 is no hotkey any more: the target gets the key itself.
                s.press_in_target("F2")
                s.wait_target_log("press F2", count=count)
                s.start_vostrel()
                self.icon = poll(lambda: s.desk.tray_icons(self.panel), TIMEOUT, what="the docked icon")[0]

    def test_a_signal_while_the_start_shows_an_error_ends_the_program(self):
        """The start-up save refused: its message box is open while the loop has not yet
        begun. SIGTERM closes the box and ends the program without showing the window."""
        s = self.session
        self.assertEqual(s.close_vostrel(), 0)
        s.config.unlink()
        s.config.symlink_to("/dev/zero")
        s.start_vostrel(wait=False)
        s.desk.wait_window(ERROR_CAPTION)
        s.vostrel.send_signal(signal.SIGTERM)
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        s.desk.wait_no_window(ERROR_CAPTION)
        s.wait_main_window(visible=False)
        self.assertTrue(s.config.is_symlink())


if __name__ == "__main__":
    unittest.main()
