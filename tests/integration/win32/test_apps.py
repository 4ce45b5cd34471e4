"""Pasting into a real Windows application, not only into the tests' own target: Wine's
Notepad (a Win32 program with an edit control). It is given the focus, then the hotkeys F2
(a Chinese text), F3 (a second text, appended) and F2 again are pressed; after each, the
inspector reads what Notepad's edit control holds (WM_GETTEXT from another process) until it
holds the texts so far. A text put on the clipboard in a form Notepad does not read as it
is (not as Unicode text) or a missing Ctrl+V fails it."""

import subprocess
import time
import unittest

from winehost import (IDC_BUTTON_SAVE, TIMEOUT, VK_F2, VK_F3, VK_F4, VostrelTestCase,
                      config_entries, config_text, hotkey_id, poll, stop_process)

NOTEPAD_CAPTION = "Untitled - Notepad"
TEXTS = ["你好，世界", " and more"]


class RealApplications(VostrelTestCase):

    def test_notepad_receives_every_paste(self):
        s = self.session
        # Quoted in the file, as the profile service strips one pair of quotes on reading.
        s.write_config(config_text([(VK_F2, TEXTS[0]), (VK_F3, f'"{TEXTS[1]}"')] + [(0, "")] * 3))
        s.start_vostrel()
        s.spawn("notepad", ["notepad"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = s.desk.wait_window(NOTEPAD_CAPTION, TIMEOUT)
        # Active, as a window manager makes the window the user picks.
        s.desk.activate(window)
        poll(lambda: (s.inspect("windows", NOTEPAD_CAPTION) or [{}])[0].get("foreground"),
             TIMEOUT, interval=0.1, what="Notepad in the foreground")

        def notepad_text():
            return s.inspect("child-text", NOTEPAD_CAPTION, "Edit")["text"]

        expected = ""
        for key, text in [("F2", TEXTS[0]), ("F3", TEXTS[1]), ("F2", TEXTS[0])]:
            s.press(key)
            expected += text
            poll(lambda: notepad_text() == expected, TIMEOUT, interval=0.1,
                 what=f"Notepad to hold {expected!r} (it holds {notepad_text()!r})")
        s.screenshot("notepad", s.desk.geometry(window))


class UnderAWindowManager(VostrelTestCase):
    """The program as people run it under Wine: with a window manager (openbox), which
    activates the window a person clicks. Every focus change below is a click through the
    X server; no window is given the focus by the tests. (Without a window manager, an X
    focus moved by XSetInputFocus alone is not seen by Wine, which keeps the window last
    clicked active and sends every key to it, the keys a person types and the paste's
    Ctrl+V alike: the hotkeys still fire, but nothing arrives in the other window.)"""

    def test_a_hotkey_changed_after_pastes_into_notepad_pastes_there(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "one"), (VK_F3, "two")] + [(0, "")] * 3))
        self.addCleanup(stop_process, s.desk.start_window_manager(s.dir / "wm-config"))
        s.start_vostrel()
        s.spawn("notepad", ["notepad"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        notepad = s.desk.wait_window(NOTEPAD_CAPTION, TIMEOUT)
        # Beside the program's window, so that a click on either lands on it.
        main_x, main_y, main_width, _ = s.desk.geometry(s.main_window)
        s.desk.xdotool("windowmove", "--sync", str(notepad), str(main_x + main_width + 40),
                       str(main_y))

        def click_into_notepad():
            x, y, width, height = s.desk.geometry(notepad)
            s.desk.click(x + width // 2, y + height // 2)
            poll(lambda: (s.inspect("windows", NOTEPAD_CAPTION) or [{}])[0].get("foreground"),
                 TIMEOUT, interval=0.1, what="Notepad active after a click into it")
            # Then the time a person's hand takes to go from the mouse to a key. Notepad is
            # active (the window manager focuses it at the press) before its edit control
            # has handled the click: a hotkey pressed in those milliseconds pasted over the
            # text now and then ("onetwo" became "one", in one run of three).
            time.sleep(0.5)

        def notepad_text():
            return s.inspect("child-text", NOTEPAD_CAPTION, "Edit")["text"]

        def press_in_notepad(key, expected):
            s.press(key)
            poll(lambda: notepad_text() == expected, TIMEOUT, interval=0.1,
                 what=f"Notepad to hold {expected!r} after {key} (it holds {notepad_text()!r})")

        click_into_notepad()
        press_in_notepad("F2", "one")
        press_in_notepad("F3", "onetwo")

        s.click_on_screen(hotkey_id(1), activate=False)
        s.press("F4")
        poll(lambda: s.hotkey_word(1) == VK_F4, TIMEOUT, interval=0.1, what="F4 in 热键1")
        s.click_on_screen(IDC_BUTTON_SAVE, activate=False)
        s.wait_config(config_entries([(VK_F4, "one"), (VK_F3, "two")] + [(0, "")] * 3))

        click_into_notepad()
        press_in_notepad("F4", "onetwoone")
        press_in_notepad("F3", "onetwoonetwo")
        # F2 is nobody's hotkey now: Notepad gets the key itself, which types nothing.
        s.press("F2", "x")
        press_in_notepad("F4", "onetwoonetwoxone")
        s.screenshot("notepad-after-the-change", s.desk.geometry(notepad))


if __name__ == "__main__":
    unittest.main()
