"""Pasting into real applications, not only into the tests' own target: a GTK 3 text
field (zenity --entry), which reads the CLIPBOARD selection as every GTK application does."""

import shutil
import subprocess
import unittest

from linux_session import TIMEOUT, VostrelTestCase, config_text, poll

F2, F3 = 0x71, 0x72


@unittest.skipUnless(shutil.which("zenity"), "zenity is not installed (Debian package zenity)")
class RealApplications(VostrelTestCase):

    def test_a_gtk_text_field_receives_every_paste(self):
        s = self.session
        texts = ["你好，世界", " and more"]
        s.config.write_text(config_text([(F2, texts[0]), (F3, f'"{texts[1]}"')] + [(0, "")] * 3),
                            "utf-8")
        s.start_vostrel()
        title = "Vostrel GTK target"
        # A cursor that does not blink: the window changes only when the text does.
        settings = s.dir / "gtk-config" / "gtk-3.0"
        settings.mkdir(parents=True)
        (settings / "settings.ini").write_text("[Settings]\ngtk-cursor-blink=false\n")
        zenity = s.spawn("zenity", ["zenity", "--entry", "--title", title, "--text", "paste here"],
                         env=s.env(NO_AT_BRIDGE="1", XDG_CONFIG_HOME=str(settings.parent)),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        window = s.desk.wait_window(title)
        s.desk.focus(window)

        rect = s.desk.geometry(window)

        def settled():
            """The window as drawn once two looks in a row agree."""
            looks = [s.desk.pixels(rect)]

            def same():
                looks.append(s.desk.pixels(rect))
                return looks[-1] == looks[-2]
            poll(same, TIMEOUT, interval=0.2, what="the window drawn")
            return looks[-1]

        # Each paste is seen drawn before the next key: GTK fetches the text after the
        # Ctrl+V, and a quicker key would change the clipboard under it.
        for key in ["F2", "F3", "F2"]:
            before = settled()
            s.press(key)
            poll(lambda: s.desk.pixels(rect) != before, TIMEOUT, what=f"the paste of {key} drawn")
        s.press("Return")
        out, _ = zenity.communicate(timeout=TIMEOUT)
        self.assertEqual(out.decode("utf-8").rstrip("\n"), texts[0] + texts[1] + texts[0])
        poll(lambda: zenity.returncode == 0, TIMEOUT, what="zenity to end")


if __name__ == "__main__":
    unittest.main()
