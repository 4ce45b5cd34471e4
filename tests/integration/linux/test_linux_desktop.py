"""The Linux program under a real window manager (openbox, on Xvfb), as on a desktop: the
window is centred by its frame, and 显示 leaves a window that the user minimised
minimised, with its entry in the window manager's list (the taskbar's source)."""

import unittest

from linux_session import TIMEOUT, TRAY_MENU, VostrelTestCase, config_text, poll
from xdesktop import stop_process

ITEMS = TRAY_MENU


class WindowManager(VostrelTestCase):

    def start_window_manager(self):
        s = self.session
        self.addCleanup(stop_process, s.desk.start_window_manager(s.dir / "wm-config"))

    def client_list(self):
        out = self.session.desk.run("xprop", "-root", "_NET_CLIENT_LIST", check=False)
        return [int(word, 16) for word in out.split("#", 1)[-1].replace(",", " ").split()
                if word.startswith("0x")]

    def test_the_window_is_centred_by_its_frame(self):
        s = self.session
        self.start_window_manager()
        s.start_vostrel()
        extents = poll(lambda: s.desk.frame_extents(s.main_window), TIMEOUT, what="the frame")
        left, right, top, bottom = extents
        self.assertGreater(top, 0, "openbox gives the window a title bar")
        width, height = 520 + left + right, 334 + top + bottom
        expected = ((1280 - width) // 2 + left, (1024 - height) // 2 + top)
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
            shown = {w["id"] for w in s.desk.tree() if s.desk.is_viewable(w["id"])}

            def menu():
                return next((w for w in s.desk.tree() if w["id"] not in shown
                             and w["height"] > 40 and w["width"] > 40
                             and s.desk.is_viewable(w["id"])), None)
            s.desk.click(x, y, button=3)
            found = poll(menu, TIMEOUT, what="the tray menu")
            row = found["height"] / len(ITEMS)
            s.desk.click(found["abs_x"] + found["width"] // 2,
                         int(found["abs_y"] + row * (ITEMS.index(item) + 0.5)))

        choose("显示")
        # 关于 after it: once its page has been opened, 显示 has been handled before.
        choose("关于")
        poll(lambda: s.browser_log.exists(), TIMEOUT, what="the update page opened")
        self.assertEqual(s.desk.wm_state(window), "Iconic")
        self.assertFalse(s.desk.is_viewable(window), "not on the screen")
        self.assertIn(window, self.client_list(), "still in the window manager's list")
        # 隐藏 takes it out of the list; 显示 brings it back, still minimised.
        choose("隐藏")
        poll(lambda: window not in self.client_list(), TIMEOUT, what="the window withdrawn")
        choose("显示")
        poll(lambda: window in self.client_list(), TIMEOUT, what="the window listed again")
        self.assertEqual(s.desk.wm_state(window), "Iconic")
        self.assertFalse(s.desk.is_viewable(window))


if __name__ == "__main__":
    unittest.main()
