"""The program inside Wine's shell desktop (`explorer /desktop=shell,...`): a virtual desktop
with Wine's own taskbar and notification area, the nearest thing to a Windows shell here.
Driven by real mouse clicks on the desktop: the window has its taskbar button while it is
shown; 系统托盘 hides the window and its button and leaves the icon in the notification area;
a double-click on the icon with any button shows the window again (also the right one,
whose first release has opened the menu); a right click opens the menu, whose
items hide, show and end the program, and the icon goes away with it. The taskbar is kept
as screenshots (screenshots/shell-*.png)."""

import unittest

from winehost import IDC_BUTTON1, SHELL_DESKTOP_SIZE, TIMEOUT, VostrelTestCase, poll



class ShellDesktop(VostrelTestCase):
    shell_desktop = True

    def wait_shown(self, hwnd, shown):
        """Waits until the main window and its taskbar button are both shown, or both
        gone."""
        s = self.session
        s.wait_main_window(visible=shown)
        poll(lambda: (s.taskbar_button(hwnd) is not None) == shown, TIMEOUT, interval=0.2,
             what=f"the window's taskbar button {'shown' if shown else 'gone'}")

    def click_control(self, control):
        """A left click in the middle of a control of the main window, on the screen."""
        s = self.session
        origin = s.inspect("window")["client"]
        x, y, width, height = next(c for c in s.inspect("controls") if c["id"] == control)["rect"]
        s.desk.click(origin[0] + x + width // 2, origin[1] + y + height // 2)

    def start_with_icon(self):
        """Starts the program; its window's handle once its taskbar button shows, and the
        place of its notification icon."""
        s = self.session
        s.start_vostrel()
        hwnd = s.inspect("window")["hwnd"]
        self.wait_shown(hwnd, True)
        return hwnd, s.wait_notification_icon()

    def test_taskbar_button_notification_icon_and_its_menu(self):
        s = self.session
        hwnd, (x, y) = self.start_with_icon()
        width, height = SHELL_DESKTOP_SIZE
        bar = next(w for w in s.taskbar() if w["depth"] == 0)["rect"]
        s.screenshot("shell-taskbar", tuple(bar))

        self.click_control(IDC_BUTTON1)  # 系统托盘
        self.wait_shown(hwnd, False)
        self.assertEqual(s.wait_notification_icon(), (x, y), "the icon stays where it was")
        s.screenshot("shell-taskbar-hidden", tuple(bar))

        s.desk.click(x, y, button=1, repeat=2)
        self.wait_shown(hwnd, True)

        s.choose(s.open_tray_menu(x, y), "隐藏")
        self.wait_shown(hwnd, False)
        menu = s.open_tray_menu(x, y)
        mx, my, mw, mh = menu
        self.assertTrue(0 <= mx and mx + mw <= width and 0 <= my and my + mh <= bar[1],
                        f"the menu {menu} on the desktop, above the taskbar {bar}")
        s.screenshot("shell-menu", (mx - 20, my - 20, width - mx + 20, height - my + 20))
        s.choose(menu, "显示")
        self.wait_shown(hwnd, True)

        s.choose(s.open_tray_menu(x, y), "退出")
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        s.wait_no_notification_icon()
        self.assertIsNone(s.taskbar_button(hwnd))

    def test_a_double_click_with_any_button_on_the_icon_shows_the_window(self):
        # The right button's first release opens the menu, which may take the second
        # click: the window is to be shown all the same, and no menu is left open.
        s = self.session
        hwnd, (x, y) = self.start_with_icon()
        for name, button in (("left", 1), ("middle", 2), ("right", 3)):
            with self.subTest(button=name):
                self.click_control(IDC_BUTTON1)  # 系统托盘
                self.wait_shown(hwnd, False)
                s.desk.click(x, y, button=button, repeat=2)
                self.wait_shown(hwnd, True)
                poll(lambda: not s.inspect("menus"), TIMEOUT, interval=0.2,
                     what="no menu left open")


if __name__ == "__main__":
    unittest.main()
