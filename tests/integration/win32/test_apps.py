"""Pasting into a real Windows application, not only into the tests' own target: Wine's
Notepad (a Win32 program with an edit control). It is given the focus, then the hotkeys F2
(a Chinese text), F3 (a second text, appended) and F2 again are pressed; after each, the
inspector reads what Notepad's edit control holds (WM_GETTEXT from another process) until it
holds the texts so far. A text put on the clipboard in a form Notepad does not read as it
is (not as Unicode text) or a missing Ctrl+V fails it."""

import subprocess
import unittest

from winehost import TIMEOUT, VK_F2, VK_F3, VostrelTestCase, config_text, poll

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


if __name__ == "__main__":
    unittest.main()
