"""The Linux program under a real window manager (openbox, on Xvfb), as on a desktop: the
window is centred by its frame, and 显示 leaves a window that the user minimised
minimised, with its entry in the window manager's list (the taskbar's source). While no
tray holds the icon, hiding minimises the window instead, so that the taskbar can bring it
back; a tray that ends and starts again takes the icon again."""

import unittest

from linux_session import CLIENT_SIZE, TIMEOUT, VostrelTestCase, config_text, poll
from xdesktop import WaitTimeout, stop_process


class WindowManager(VostrelTestCase):

    def start_window_manager(self):
        s = self.session
        self.addCleanup(stop_process, s.desk.start_window_manager(s.dir / "wm-config"))

    def wait_minimised(self, window, what):
        """Iconic, off the screen, and in the window manager's list: a taskbar shows it."""
        s = self.session
        poll(lambda: s.desk.wm_state(window) == "Iconic" and window in self.session.desk.client_list(),
             TIMEOUT, what=f"{what}: the window minimised, in the window manager's list "
                           f"(state {s.desk.wm_state(window)})")
        self.assertFalse(s.desk.is_viewable(window))

    def centred(self, window):
        """Where the window's client area lies when the window is centred by its frame."""
        s = self.session
        extents = poll(lambda: s.desk.frame_extents(window), TIMEOUT, what="the frame")
        left, right, top, bottom = extents
        width, height = CLIENT_SIZE[0] + left + right, CLIENT_SIZE[1] + top + bottom
        return (1280 - width) // 2 + left, (1024 - height) // 2 + top

    def wait_shown(self, window, what):
        """Shown, and centred: openbox animates a window that it restores, and the window is
        not where it will be until the animation ends."""
        s = self.session
        at = self.centred(window)
        poll(lambda: (s.desk.wm_state(window) == "Normal" and s.desk.is_viewable(window)
                      and s.desk.geometry(window)[:2] == at), TIMEOUT,
             what=f"{what}: the window shown at {at} (state {s.desk.wm_state(window)}, "
                  f"at {s.desk.geometry(window)[:2]})")

    def wait_withdrawn(self, window, what):
        poll(lambda: window not in self.session.desk.client_list(), TIMEOUT, what=f"{what}: the window withdrawn")

    def click_hide(self, window):
        s = self.session
        s.desk.focus(window)
        s.click("Button1")                      # 系统托盘

    def test_with_no_tray_hiding_minimises_the_window(self):
        s = self.session
        self.start_window_manager()
        s.config.write_text(config_text([(0x71, "no tray")] + [(0, "")] * 4), "utf-8")
        s.start_vostrel()
        window = s.main_window
        self.wait_shown(window, "started")
        # Twice: once brought back from the taskbar, the window hides as before.
        for turn in ("first", "second"):
            self.click_hide(window)
            self.wait_minimised(window, f"{turn} 系统托盘")
            # The taskbar's click: activation through the window manager.
            s.desk.xdotool("windowactivate", str(window))
            self.wait_shown(window, f"restored after the {turn} 系统托盘")
        s.start_target()
        s.press("F2")
        s.wait_target_text("no tray")

    def test_a_tray_that_ends_and_starts_again(self):
        s = self.session
        tray, panel = s.desk.start_tray()
        trays = [tray]
        self.addCleanup(lambda: [stop_process(process) for process in trays])
        self.start_window_manager()
        s.config.write_text(config_text([(0, "")] * 5), "utf-8")
        s.start_vostrel()
        poll(lambda: s.desk.tray_icons(panel), TIMEOUT, what="the docked icon")
        window = s.main_window
        self.wait_shown(window, "started")
        self.click_hide(window)
        self.wait_withdrawn(window, "系统托盘 with a tray")
        # The tray ends: nothing is left to bring the window back but the taskbar.
        stop_process(tray)
        self.wait_minimised(window, "the tray ended")
        # It starts again: the icon docks, and its double-click shows the window.
        tray, panel = s.desk.start_tray()
        trays.append(tray)
        icon = poll(lambda: s.desk.tray_icons(panel), TIMEOUT, what="the icon docked again")[0]
        s.desk.click(icon["abs_x"] + icon["width"] // 2, icon["abs_y"] + icon["height"] // 2,
                     repeat=2)
        self.wait_shown(window, "a double-click on the icon")
        self.click_hide(window)
        self.wait_withdrawn(window, "系统托盘 with the tray back")

    def test_the_window_is_centred_by_its_frame(self):
        s = self.session
        self.start_window_manager()
        s.start_vostrel()
        expected = self.centred(s.main_window)
        extents = s.desk.frame_extents(s.main_window)
        self.assertGreater(extents[2], 0, "openbox gives the window a title bar")
        poll(lambda: s.desk.geometry(s.main_window)[:2] == expected, TIMEOUT,
             what=f"the client area at {expected} (frame {extents}); it is at "
                  f"{s.desk.geometry(s.main_window)[:2]}")
        s.screenshot("centred-by-frame")

    def test_show_leaves_a_minimised_window_minimised(self):
        s = self.session
        # The tray first: trayer's panel is docked before the window manager takes over.
        tray, panel = s.desk.start_tray()
        self.addCleanup(stop_process, tray)
        self.start_window_manager()
        s.config.write_text(config_text([(0, "")] * 5), "utf-8")
        s.start_vostrel()
        icon = poll(lambda: s.desk.tray_icons(panel), TIMEOUT, what="the docked icon")[0]
        x, y = icon["abs_x"] + icon["width"] // 2, icon["abs_y"] + icon["height"] // 2
        window = s.main_window
        poll(lambda: s.desk.wm_state(window) == "Normal", TIMEOUT, what="the window managed")
        s.desk.xdotool("windowminimize", "--sync", str(window))
        poll(lambda: s.desk.wm_state(window) == "Iconic", TIMEOUT, what="the window iconic")

        def choose(item):
            # A right-click that opens no menu within a while is made again: under the
            # sanitizers, rarely, the first one after the window was minimised opened
            # none (why was not found).
            for attempt in range(3):
                before = s.shown_windows()
                s.desk.click(x, y, button=3)
                try:
                    menu = poll(lambda: s.new_menu(before), 10, what="the tray menu")
                    break
                except WaitTimeout:
                    if attempt == 2:
                        raise
                    s.desk.key("Escape")
            s.click_menu_item(menu, item)

        choose("显示")
        # 关于 after it: once its page has been opened, 显示 has been handled before.
        choose("关于")
        poll(lambda: s.browser_log.exists(), TIMEOUT, what="the update page opened")
        self.assertEqual(s.desk.wm_state(window), "Iconic")
        self.assertFalse(s.desk.is_viewable(window), "not on the screen")
        self.assertIn(window, self.session.desk.client_list(), "still in the window manager's list")
        # 隐藏 takes it out of the list; 显示 brings it back, still minimised.
        choose("隐藏")
        poll(lambda: window not in self.session.desk.client_list(), TIMEOUT, what="the window withdrawn")
        choose("显示")
        poll(lambda: window in self.session.desk.client_list(), TIMEOUT, what="the window listed again")
        self.assertEqual(s.desk.wm_state(window), "Iconic")
        self.assertFalse(s.desk.is_viewable(window))


if __name__ == "__main__":
    unittest.main()
