"""`vostrel --paste N`: the command asks the copy of the program on its own display, over
the session bus, to paste slot N as the slot's hotkey would. The program and the
commands share a private session bus; each display has its own copy."""

import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from linux_session import TIMEOUT, Session, VostrelTestCase, config_text, poll
from session_bus import SessionBus
from xdesktop import stop_process

# The tests' reader of a terminal's raw input.
READER = Path(__file__).resolve().parent.parent / "common" / "terminal_reader.py"

F2, F3, F4, F5, F6 = 0x71, 0x72, 0x73, 0x74, 0x75
TEXTS = ["one", "你好，世界", "three 3", "四", "five"]


class PasteCommandCase(VostrelTestCase):

    def setUp(self):
        self.bus = SessionBus()
        self.addCleanup(self.bus.close)
        super().setUp()

    def paste_command(self, *args, session=None):
        """Runs `vostrel ARGS` on the session's display and bus; returns (exit code,
        stdout, stderr)."""
        s = session or self.session
        done = subprocess.run([str(s.exe), *args], env=self.env(s), capture_output=True,
                              timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def env(self, s):
        return s.program_env(DBUS_SESSION_BUS_ADDRESS=self.bus.address)

    def start(self, s, entries):
        if entries is not None:
            s.config.write_text(config_text(entries), "utf-8")
        # The program owns its name on the bus before it shows its window.
        s.start_vostrel(DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        s.start_target()


class PasteCommand(PasteCommandCase):

    def test_each_slot_pastes_its_text_and_the_command_ends_at_once(self):
        s = self.session
        self.start(s, list(zip([F2, F3, F4, F5, F6], TEXTS)))
        expected = ""
        for slot in (2, 1, 5, 3, 4, 2):
            with self.subTest(slot=slot):
                code, out, err = self.paste_command("--paste", str(slot))
                self.assertEqual((code, out, err), (0, "", ""))
                expected += TEXTS[slot - 1]
                s.wait_target_text(expected)
        # Every paste went as a hotkey's does: the target saw Ctrl+V and nothing else.
        self.assertEqual(s.target_log().count("press v"), 6)

    def test_a_slot_without_a_key_pastes_too(self):
        s = self.session
        # Slot 3 has no hotkey; its identifier is there after the start-up save.
        self.start(s, [(F2, "a"), (F3, "b"), (0, "no key"), (F5, "d"), (F6, "e")])
        self.assertEqual(self.paste_command("--paste", "3")[0], 0)
        s.wait_target_text("no key")

    def test_before_the_first_save_nothing_is_pasted(self):
        s = self.session
        # No settings file: no slot has an identifier until 保存.
        self.start(s, None)
        self.assertEqual(self.paste_command("--paste", "1")[:2], (0, ""))
        # Requests are served in order: once the save's identifiers are there, slot 2
        # pastes its text alone, and nothing came before it.
        s.save()
        s.focus_target()
        self.assertEqual(self.paste_command("--paste", "2")[0], 0)
        s.wait_target_text("Edit2")
        self.assertEqual(s.target_log().count("press v"), 1)


class PasteCommandIntoXterm(PasteCommandCase):

    def test_the_slots_text_replaces_a_selection_made_after_the_last_hotkey(self):
        """xterm pastes the primary selection on Shift+Insert. The user selects text after
        the program's last key event, then asks for a paste on the command line: the
        program's claim on the selection comes after the user's, and xterm gets the slot's
        text, every time."""
        s = self.session
        if shutil.which("xterm") is None or shutil.which("xclip") is None:
            self.skipTest("xterm or xclip is not installed")
        self.addCleanup(stop_process, s.desk.start_window_manager(s.dir / "wm-config"))
        text = "你好，xterm"
        s.config.write_text(config_text([(F2, text)] + [(0, "")] * 4), "utf-8")
        s.start_vostrel(DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        received, ready = s.dir / "xterm.bytes", s.dir / "xterm.ready"
        env = s.env(LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        s.spawn("xterm", ["xterm", "-e", sys.executable, str(READER), str(received), str(ready)], env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(ready.exists, TIMEOUT, what="xterm's reader in raw mode")
        window = poll(lambda: s.desk.xdotool("search", "--onlyvisible", "--class", "^XTerm$", check=False).split(),
                      TIMEOUT, what="xterm's window")[0]
        s.desk.xdotool("windowactivate", "--sync", window, check=False)
        s.desk.focus(window)
        # The program's last key event.
        s.press("F2")
        expected = text
        poll(lambda: received.read_bytes() == expected.encode(), TIMEOUT,
             what=f"F2's text in xterm (got {received.read_bytes()!r})")
        for attempt in range(10):
            selected = f"SELECTED BY THE USER {attempt}"
            subprocess.run(["xclip", "-selection", "primary", "-loops", "0"], input=selected.encode(),
                           env=s.env(), timeout=TIMEOUT, check=True)
            poll(lambda: subprocess.run(["xclip", "-o", "-selection", "primary"], env=s.env(),
                                        capture_output=True, timeout=TIMEOUT).stdout == selected.encode(),
                 TIMEOUT, what="the user's selection")
            self.assertEqual(self.paste_command("--paste", "1")[0], 0)
            expected += text
            # As much as the slot's text, which must be what came.
            poll(lambda: len(received.read_bytes()) >= len(expected.encode()), TIMEOUT,
                 what=f"a paste in xterm (got {received.read_bytes()!r})")
            self.assertEqual(received.read_bytes().decode("utf-8", errors="replace"), expected, f"attempt {attempt}")

class PasteCommandWithoutACopy(PasteCommandCase):

    def test_no_running_copy_one_line_and_a_failure(self):
        s = self.session
        # Again and again: Qt's D-Bus thread, handed the bus's greeting while the exit
        # took Qt down, added a warning to about one command in three.
        for run in range(10):
            with self.subTest(run=run):
                code, out, err = self.paste_command("--paste", "1")
                self.assertNotEqual(code, 0)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn("no running copy", err)
        # It started no program.
        self.assertEqual(s.desk.search("^Vostrel", only_visible=False), [])

    def test_a_bad_slot_or_unknown_arguments_give_the_usage_line(self):
        s = self.session
        for args in (["--paste", "0"], ["--paste", "6"], ["--paste", "x"], ["--paste"],
                     ["--paste", "1", "2"], ["--unknown"], ["-platform", "offscreen"]):
            with self.subTest(args=args):
                code, out, err = self.paste_command(*args)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("usage: vostrel"), err)


class TwoDisplays(PasteCommandCase):

    def test_the_command_reaches_the_copy_of_its_own_display(self):
        first = self.session
        second = Session(f"{type(self).__name__}.second")
        self.addCleanup(second.close)
        second.start()
        self.start(first, [(F2, "first display"), (0, ""), (0, ""), (0, ""), (0, "")])
        self.start(second, [(F3, "second display"), (0, ""), (0, ""), (0, ""), (0, "")])
        self.assertEqual(self.paste_command("--paste", "1", session=second)[0], 0)
        second.wait_target_text("second display")
        self.assertEqual(self.paste_command("--paste", "1", session=first)[0], 0)
        first.wait_target_text("first display")
        self.assertEqual(self.paste_command("--paste", "1", session=second)[0], 0)
        second.wait_target_text("second displaysecond display")
        self.assertEqual(first.target_text(), "first display")
        self.assertEqual(first.target_log().count("press v"), 1)


if __name__ == "__main__":
    unittest.main()
