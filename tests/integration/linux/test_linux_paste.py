"""The paste action of the Linux program, seen from another X application: the slot's
text arrives through the CLIPBOARD selection and Ctrl+V, whatever the lock keys, while
the window is shown or hidden; 重置 and the end give the keys back."""

import subprocess
import unittest

from linux_session import (ERROR_CAPTION, MAIN_CAPTION, TEST_BIN, TIMEOUT, VostrelTestCase,
                           config_text, poll, stop_process)

F2, F3, F4 = 0x71, 0x72, 0x73
ALT_1 = 0x8000 | 0x31


class Paste(VostrelTestCase):

    def setUp(self):
        super().setUp()
        s = self.session
        s.config.write_text(config_text([(F2, "你好，世界"), (F3, ""), (F4, "tail"),
                                         (ALT_1, "alt one"), (0, "")]), "utf-8")
        s.start_vostrel()
        s.start_target()

    def test_chinese_and_empty_texts_arrive_also_while_hidden(self):
        s = self.session
        s.press("F2")
        s.wait_target_text("你好，世界")
        self.assertIn("paste " + "你好，世界".encode().hex(), s.target_log())
        # The empty text is an empty item on the clipboard: Ctrl+V still arrives.
        s.press("F3")
        s.wait_target_log("paste ")
        self.assertEqual(s.target_text(), "你好，世界")

        # Hidden to a tray (without one, hiding minimises the window instead).
        tray, panel = s.desk.start_tray()
        self.addCleanup(stop_process, tray)
        poll(lambda: s.desk.tray_icons(panel), TIMEOUT, what="the icon docked in the tray")
        s.desk.focus(s.main_window)
        s.click("Button1")                      # 系统托盘
        s.wait_main_window(visible=False)
        self.assertEqual(s.desk.search(MAIN_CAPTION, only_visible=True), [])
        s.press_in_target("F4")
        s.wait_target_text("你好，世界tail")
        s.press("F2")
        s.wait_target_text("你好，世界tail你好，世界")
        self.assertEqual(s.desk.clipboard_text(), "你好，世界")

    def test_alt_1_pastes_and_1_alone_types(self):
        s = self.session
        s.press("alt+1")
        s.wait_target_text("alt one")
        s.press("1")
        s.wait_target_text("alt one1")

    def test_lock_keys_do_not_stop_a_hotkey(self):
        s = self.session
        expected = ""
        for locks in (["Num_Lock"], ["Caps_Lock"], ["Num_Lock", "Caps_Lock"]):
            with self.subTest(locks=locks):
                s.press(*locks)                 # on
                s.press("F4")
                expected += "tail"
                s.wait_target_text(expected)
                s.press(*locks)                 # off again

    def test_a_held_key_pastes_on_every_repeat(self):
        s = self.session
        # Presses of a key that is down already, as the server's auto-repeat makes them.
        # (The server repeats only the key pressed last on a device, and xdotool shares
        # the XTest device with the program's own Ctrl+V: its repeat would stop there.)
        for count in range(1, 4):
            s.desk.key_down("F4")
            s.wait_target_text("tail" * count)
        s.desk.key_up("F4")
        # Every repeat's Ctrl+V reached the target: none was taken by the program's grab.
        self.assertEqual(s.target_log().count("press v"), 3)


class MappingChange(VostrelTestCase):
    """A keyboard mapping notification comes whenever the server's keyboard map changes,
    and also when another input device starts to send keys. Between giving a grab back and
    taking it again, a press of the hotkey would reach the focused window."""

    F2_KEYCODE = 68     # Xvfb's keyboard map
    FREE_KEYCODE = 250  # no key of that map

    def map_key(self, keycode, keysym):
        subprocess.run([str(TEST_BIN / "vostrel_key_grabs"), "map", str(keycode), keysym],
                       env=self.session.env(), check=True, timeout=TIMEOUT)

    def grabs(self):
        return self.log.read_text().splitlines()[1:] if self.log.exists() else []

    def test_grabs_stay_unless_their_key_moves(self):
        s = self.session
        s.config.write_text(config_text([(F2, "two"), (ALT_1, "alt one")] + [(0, "")] * 3),
                            "utf-8")
        s.start_vostrel()
        s.start_target()
        self.log = s.dir / "grabs.log"
        s.spawn("key grabs", [TEST_BIN / "vostrel_key_grabs", "watch", self.log])
        poll(lambda: self.log.exists() and self.log.read_text().startswith("ready"), TIMEOUT,
             what="the grab watcher ready")

        # A change of another key: the hotkeys' grabs stay as they are. (The notification
        # comes before the press on the program's connection, so it has been handled once
        # the paste arrives.)
        self.map_key(self.FREE_KEYCODE, "F20")
        s.press("F2")
        s.wait_target_text("two")
        s.press("alt+1")
        s.wait_target_text("twoalt one")
        self.assertEqual(self.grabs(), [], "a grab was given back and taken again")

        # F2 moves to another key code: its grabs move with it, the other hotkey's stay.
        self.map_key(self.FREE_KEYCODE, "F2")
        self.map_key(self.F2_KEYCODE, "NoSymbol")
        # The program takes the new key code once it has read the notification; a press
        # sent before then would reach the focused window (under load it did).
        poll(lambda: f"grab {self.FREE_KEYCODE}" in {" ".join(line.split()[:2]) for line in self.grabs()},
             TIMEOUT, what="F2 grabbed on its new key code")
        s.press("F2")
        s.wait_target_text("twoalt onetwo")
        moved = {line.split()[0] + " " + line.split()[1] for line in self.grabs()}
        self.assertEqual(moved, {f"ungrab {self.F2_KEYCODE}", f"grab {self.FREE_KEYCODE}"})
        s.press("alt+1")
        s.wait_target_text("twoalt onetwoalt one")


class OwnPasteKeystroke(VostrelTestCase):

    def test_slots_on_ctrl_v_and_ctrl_shift_v_stay_unregistered_and_nothing_loops(self):
        # The program's own paste is Ctrl+V, with Shift too while the user still holds it:
        # a slot on either would be triggered by every paste, and paste again, forever.
        s = self.session
        config = config_text([(0x4056, "loop"), (F2, "once"), (0x6056, "loop too"),
                              (0, ""), (0, "")])
        s.config.write_text(config, "utf-8")
        s.start_vostrel()
        s.start_target()
        s.press("F2")
        s.wait_target_text("once")
        # Both keystrokes reach the application: neither is taken by the program.
        s.press("ctrl+v")
        s.wait_target_text("onceonce")
        s.press("ctrl+shift+v")
        s.wait_target_text("onceonceonce")
        # Another hotkey press, then a plain key: once the key has arrived, every paste
        # the program made has arrived too, and there was one per F2 and per Ctrl+V.
        s.press("F2")
        s.press("z")
        s.wait_target_text("onceonceonceoncez")
        pastes = [line for line in s.target_log() if line.startswith("paste")]
        self.assertEqual(pastes, ["paste " + "once".encode().hex()] * 4)
        self.assertEqual(s.target_log().count("press v"), 3, "one Ctrl+V per F2, and the user's")
        # Nothing was reported, the keys were written as they were, and it goes on.
        self.assertEqual(s.desk.search(ERROR_CAPTION), [])
        self.assertEqual(s.config.read_text("utf-8"), config)
        self.assertIsNone(s.vostrel.poll())


class Release(VostrelTestCase):

    def test_reset_and_the_end_give_the_keys_back(self):
        s = self.session
        s.config.write_text(config_text([(F2, "slot one")] + [(0, "")] * 4), "utf-8")
        s.start_vostrel()
        s.start_target()
        s.press("F2")
        s.wait_target_text("slot one")

        s.desk.focus(s.main_window)
        s.click("Button3")                      # 重置
        s.press_in_target("F2")
        s.wait_target_log("press F2")
        self.assertEqual(s.target_text(), "slot one")

        s.desk.focus(s.main_window)
        s.click("Button_Save")                  # registered again
        s.press_in_target("F2")
        s.wait_target_text("slot oneslot one")
        self.assertEqual(s.target_log().count("press F2"), 1)

        self.assertEqual(s.close_vostrel(), 0)
        s.press_in_target("F2")
        s.wait_target_log("press F2", count=2)
        self.assertEqual(s.target_text(), "slot oneslot one")


if __name__ == "__main__":
    unittest.main()
