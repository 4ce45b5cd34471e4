"""Start-up of the Linux program: the first start, the window's layout, one copy per user
and X display, and the end."""

import signal
import subprocess
import unittest

from linux_session import (CLIENT_SIZE, ERROR_CAPTION, MAIN_CAPTION, TIMEOUT, UPDATE_QUERY, VostrelTestCase,
                           config_text, poll)
import xdesktop  # noqa: E402 (found through linux_session's path)


class FirstStart(VostrelTestCase):

    def test_first_start_shows_the_window_and_registers_nothing(self):
        s = self.session
        s.start_vostrel()
        x, y, width, height = s.desk.geometry(s.main_window)
        self.assertEqual((width, height), CLIENT_SIZE, "the client area at 96 dpi")
        self.assertEqual((x, y), ((1280 - width) // 2, (1024 - height) // 2), "centred")
        s.screenshot("first-start", (x, y, width, height))
        s.desk.focus(s.main_window)
        s.click("CheckBox1")  # Ctrl: every field shows Ctrl + A
        s.screenshot("first-start-ctrl-ticked", (x, y, width, height))

        s.start_target()
        # Every field holds A, but nothing is registered until 保存: A types an "a".
        s.press("a")
        s.wait_target_text("a")
        self.assertFalse(s.config.exists(), "no settings file before 保存")

        # The ticked box gave every field Ctrl: Ctrl+A for all five, slot 1 gets it.
        s.desk.focus(s.main_window)
        s.click("Button_Save")
        s.wait_config(config_text([(0x4041, f"Edit{slot}") for slot in range(1, 6)]))
        s.press_in_target("ctrl+a")
        s.wait_target_text("aEdit1")

    def test_the_layout_scales_with_the_screens_density(self):
        s = self.session
        # 144 dpi, as Qt reads it from the desktop's font settings.
        s.start_vostrel(QT_FONT_DPI="144")
        x, y, width, height = s.desk.geometry(s.main_window)
        self.assertEqual((width, height), (780, 501))
        s.screenshot("first-start-144dpi", (x, y, width, height))
        # The controls moved with it: 保存 (at 1.5 times its place) saves.
        left, top, w, h = 4 + 419, 27 + 206, 75, 25
        s.desk.focus(s.main_window)
        s.desk.click(x + int((left + w / 2) * 1.5), y + int((top + h / 2) * 1.5))
        s.wait_config(config_text([(65, f"Edit{slot}") for slot in range(1, 6)]))

    def test_about_page_and_web_links(self):
        s = self.session
        s.start_vostrel()
        x, y, width, height = s.desk.geometry(s.main_window)
        s.desk.focus(s.main_window)
        edit1 = (x + 4 + 270, y + 27 + 27, 224, 20)
        label2 = (x + 4 + 168, y + 27 + 104, 180, 16)
        # The window is mapped before it is first painted (slowly under the sanitizers).
        poll(lambda: s.desk.distinct_colours(edit1) > 2, TIMEOUT, what="Edit1 on the first page")
        # The tab buttons at the top: "Vostrel" (2 to 54), then "关于" (57 to 109).
        s.desk.click(x + 83, y + 12)
        poll(lambda: s.desk.distinct_colours(edit1) <= 2, TIMEOUT, what="the first page hidden")
        poll(lambda: s.desk.distinct_colours(label2) > 2, TIMEOUT, what="the maker's address shown")
        s.screenshot("about-page", (x, y, width, height))
        s.click("Button_Update")
        s.click("Button2")
        poll(lambda: s.browser_log.exists() and len(s.browser_log.read_text().splitlines()) == 2,
             TIMEOUT, what="two addresses opened")
        update, tools = s.browser_log.read_text().splitlines()
        self.assertTrue(update.startswith("http://") and update.endswith(UPDATE_QUERY),
                        update)
        self.assertTrue(tools.startswith("http://") and tools.endswith("/"), tools)
        self.assertIsNone(s.vostrel.poll(), "the program goes on")


class Polish(VostrelTestCase):

    def test_a_long_text_loads_showing_its_start(self):
        # Its start is letters, its end only dots: the field shows mostly ink only when its
        # start is in view.
        s = self.session
        s.config.write_text(config_text([(0, "W" * 40 + "." * 400)] + [(0, "")] * 4), "utf-8")
        s.start_vostrel()
        x, y, _, _ = s.desk.geometry(s.main_window)
        rect = (x + 4 + 270 + 4, y + 27 + 27 + 4, 224 - 8, 20 - 8)
        width, height, data = s.desk.pixels(rect)
        dark = sum(1 for i in range(0, len(data) - 2, 3) if sum(data[i:i + 3]) < 3 * 128)
        s.screenshot("long-text-start", rect)
        self.assertGreater(dark / (width * height), 0.15, "the field shows the text's start")

    def test_without_a_chinese_font_one_line_says_so(self):
        s = self.session
        fonts = s.dir / "fonts.conf"
        fonts.write_text('<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/'
                         f'dejavu</dir><cachedir>{s.dir}/font-cache</cachedir></fontconfig>\n')
        for config, lines in ((str(fonts), 1), (None, 0)):
            with self.subTest(chinese_font=not lines):
                extra = {"FONTCONFIG_FILE": config} if config else {}
                s.start_vostrel(**extra)
                self.assertEqual(s.close_vostrel(), 0)
                said = s.vostrel.stdout.read().decode().splitlines()
                # Besides the start's line, which names the mechanisms (X11's here).
                self.assertIn("vostrel: hotkeys x11, clipboard x11, paste keys xtest, focus x11", said)
                said.remove("vostrel: hotkeys x11, clipboard x11, paste keys xtest, focus x11")
                self.assertEqual(len(said), lines, said)
                if lines:
                    self.assertIn("fonts-noto-cjk", said[0])


class SingleInstance(VostrelTestCase):

    def test_a_second_start_ends_silently_and_the_first_keeps_its_hotkeys(self):
        s = self.session
        s.config.write_text(config_text([(113, "first")] + [(0, "")] * 4), "utf-8")
        first = s.start_vostrel()
        second = s.spawn_vostrel()
        self.assertEqual(second.wait(TIMEOUT), 0)
        self.assertEqual(second.stdout.read(), b"", "nothing said")
        self.assertEqual(len(s.desk.search(MAIN_CAPTION)), 1)
        self.assertEqual(s.desk.search(ERROR_CAPTION), [])
        s.start_target()
        s.press("F2")
        s.wait_target_text("first")
        self.assertIsNone(first.poll())

    def test_one_copy_on_each_display_of_one_user(self):
        # Two X servers of one user (a local and a remote session, say) share the runtime
        # directory: each display has a copy of its own, and a second start on either
        # one ends silently.
        s = self.session
        first = s.start_vostrel()
        with xdesktop.Xvfb(extra_args=["-noreset"]) as other_x:
            other_desk = xdesktop.Desktop(other_x.display)
            other = s.spawn_vostrel(DISPLAY=other_x.display)
            other_window = other_desk.wait_window(MAIN_CAPTION)
            for display in (s.xvfb.display, other_x.display):
                with self.subTest(second_start_on=display):
                    again = s.spawn_vostrel(DISPLAY=display)
                    self.assertEqual(again.wait(TIMEOUT), 0)
                    self.assertEqual(again.stdout.read(), b"", "nothing said")
            self.assertEqual(len(s.desk.search(MAIN_CAPTION)), 1)
            self.assertEqual(other_desk.search(MAIN_CAPTION), [other_window])
            self.assertIsNone(first.poll())
            self.assertIsNone(other.poll())
            other_desk.close_window(other_window)
            self.assertEqual(other.wait(TIMEOUT), 0)
        self.assertEqual(sorted(p.name for p in s.runtime.glob("*.lock")),
                         sorted(f"Vostrel-_3a{d[1:]}.lock" for d in (s.xvfb.display, other_x.display)))

    def test_a_lock_that_cannot_be_taken_ends_the_start_silently(self):
        s = self.session
        lock = s.runtime / f"Vostrel-_3a{s.xvfb.display[1:]}.lock"
        cases = {
            "the lock file is a directory": (lambda: lock.mkdir(), {}),
            "the lock file is a link": (lambda: lock.symlink_to(s.dir / "elsewhere"), {}),
            "the runtime directory is missing": (lambda: None,
                                                 {"XDG_RUNTIME_DIR": str(s.dir / "missing")}),
        }
        for name, (prepare, env) in cases.items():
            with self.subTest(name):
                prepare()
                process = s.spawn_vostrel(**env)
                self.assertEqual(process.wait(TIMEOUT), 0)
                self.assertEqual(process.stdout.read(), b"", "nothing said")
                self.assertEqual(s.desk.search(MAIN_CAPTION, only_visible=False), [])
                self.assertEqual(s.desk.search(ERROR_CAPTION, only_visible=False), [])
                if lock.is_symlink() or lock.is_file():
                    lock.unlink()
                elif lock.is_dir():
                    lock.rmdir()
        self.assertFalse((s.dir / "elsewhere").exists(), "the link was not followed")

    def test_the_lock_is_free_again_after_a_kill(self):
        s = self.session
        first = s.start_vostrel()
        first.kill()
        first.wait(TIMEOUT)
        s.wait_main_window(visible=False)
        s.start_vostrel()
        self.assertIsNone(s.vostrel.poll())

    def test_started_with_nohup_it_outlives_the_hangup_and_still_ends_on_sigterm(self):
        """`nohup vostrel &` from a terminal: the hangup when the terminal closes is
        ignored, as nohup asks; the hotkeys still paste, and SIGTERM ends it as 退出 does."""
        s = self.session
        s.config.write_text(config_text([(113, "kept")] + [(0, "")] * 4), "utf-8")
        s.vostrel = s.spawn("vostrel", ["nohup", s.exe], env=s.program_env(), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
        s.wait_main_window()
        s.vostrel.send_signal(signal.SIGHUP)
        s.start_target()
        s.press("F2")
        s.wait_target_text("kept")
        self.assertIsNone(s.vostrel.poll())
        s.vostrel.send_signal(signal.SIGTERM)
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        s.wait_main_window(visible=False)

    def test_closing_the_window_ends_the_program_with_exit_code_0(self):
        s = self.session
        s.start_vostrel()
        self.assertEqual(s.close_vostrel(), 0)
        # The lock went with it.
        s.start_vostrel()


if __name__ == "__main__":
    unittest.main()
