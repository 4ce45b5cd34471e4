"""The Linux program in a KWin 5.27 or 6.3 Wayland session (headless, as an ordinary user): its
hotkeys through kglobalaccel, its paste keystroke through KWin's fake input under the
desktop entry's grant, with KWin's permission checks on (only the tests' own key presser
has an entry of the tests' own)."""

import re
import shutil
import signal
import unittest
from pathlib import Path

from kwin_session import KEYS, TIMEOUT, KwinSession, poll
import expected  # noqa: E402 (on the path once kwin_session is imported)
from wayland_session import TERMINAL_READER

F2, F3, F4, F6 = 0x71, 0x72, 0x73, 0x75
SHIFT, CTRL, ALT = 0x2000, 0x4000, 0x8000
QT_F1 = 0x01000030
QT_SHIFT, QT_CTRL = 0x02000000, 0x04000000


def qt_f(n):
    return QT_F1 + n - 1


class KwinTestCase(unittest.TestCase):
    program_entry = True  # the program's desktop entry grants it fake input

    def setUp(self):
        self.session = None
        self.new_session(self.program_entry)

    def new_session(self, program_entry):
        if self.session is not None:
            self.session.close()
        self.session = KwinSession(self._testMethodName, program_entry=program_entry)
        self.addCleanup(self.session.close)
        return self.session.start()


class MechanismTest(KwinTestCase):
    def test_fake_input_only_under_the_desktop_entry_grant(self):
        """KWin advertises fake input only to the program that its desktop entry grants it:
        without the entry the program keeps XTest; an entry for another path grants nothing;
        the package's entry grants it (moved to this copy's path)."""
        cases = [  # (the entry's path, the paste keys chosen)
            (None, "xtest"),
            ("/usr/local/bin/vostrel", "xtest"),
            (True, "kde-fake-input"),
            ("packaged", "kde-fake-input"),
        ]
        for entry, keys in cases:
            with self.subTest(entry=entry):
                s = self.new_session(entry)
                s.write_config([(F2, "x")])
                self.assertEqual(s.start_vostrel(), "hotkeys kglobalaccel, clipboard wlr-data-control, "
                                                    f"paste keys {keys}, focus kwin-script")
                self.assertEqual(s.close_vostrel(), 0)


class ScriptFileTest(KwinTestCase):
    def test_a_killed_copys_script_file_is_replaced_by_the_next_start(self):
        """The script KWin runs is a file in the program's runtime folder under one name per
        user and display: a copy killed outright leaves it, the next start writes it anew
        under that name for its own connection, and the program's end removes it."""
        s = self.session
        s.write_config([(F2, "x")])
        def scripts():
            return sorted(p.name for p in s.runtime.iterdir() if p.suffix == ".js")
        def connection():
            found = re.search(r"told by the program's script, calling (:[0-9.]+)", s.vostrel_output())
            return found.group(1) if found else None
        s.start_vostrel("--verbose")
        poll(connection, TIMEOUT, what="the script started")
        first = scripts()
        self.assertEqual(len(first), 1, first)
        s.vostrel.send_signal(signal.SIGKILL)
        s.vostrel.wait(TIMEOUT)
        s.desk.wait_no_window(expected.MAIN_CAPTION, TIMEOUT)
        self.assertEqual(scripts(), first, "the killed copy's file")
        s.start_vostrel("--verbose")
        unique = poll(connection, TIMEOUT, what="the script started again")
        self.assertEqual(scripts(), first)
        self.assertIn(f'"{unique}"', (s.runtime / first[0]).read_text("utf-8"))
        self.assertEqual(s.close_vostrel(), 0)
        self.assertEqual(scripts(), [])


class PasteTest(KwinTestCase):
    def test_every_slot_pastes_into_an_xwayland_window_without_the_held_shift(self):
        """Two slots, one of them Ctrl+Shift+F3: each pastes its text (Chinese included) into
        an X11 window; the keystroke arrives as Ctrl+V, not Ctrl+Shift+V, although the user
        still holds Ctrl+Shift when the hotkey fires."""
        s = self.session
        first, second = "你好，KDE 1", "second 二"
        s.write_config([(F2, first), (CTRL | SHIFT | F3, second)])
        self.assertIn("paste keys kde-fake-input", s.start_vostrel())
        s.start_x_target()
        s.press("F2")
        s.wait_x_target(first)
        self.assertEqual(s.hold_for_paste("ctrl+shift", "F3", second, lambda: s.wait_x_target(first + second)), 0)
        log = s.x_target_log()
        self.assertEqual(log.count("press v"), 2, log)
        self.assertNotIn("press V", log)
        self.assertNotIn("press F2", log)  # kglobalaccel took the hotkeys
        self.assertNotIn("press F3", log)

    def test_every_slot_pastes_into_a_native_wayland_window(self):
        """The same two slots into a GTK window on Wayland's own protocol: the hotkeys reach
        the program and the texts the window, through the Wayland clipboard."""
        s = self.session
        first, second = "你好，Wayland", "第二 two"
        s.write_config([(F2, first), (CTRL | SHIFT | F3, second)])
        self.assertEqual(s.start_vostrel(), "hotkeys kglobalaccel, clipboard wlr-data-control, "
                                            "paste keys kde-fake-input, focus kwin-script")
        before = s.start_native_target()
        s.press("F2")
        s.wait_native(before + first)
        self.assertEqual(s.hold_for_paste("ctrl+shift", "F3", second, lambda: s.wait_native(before + first + second)), 0)

    @unittest.skipUnless(shutil.which("xterm"), "xterm is not installed")
    def test_xterm_gets_shift_insert_and_a_native_window_after_it_ctrl_v(self):
        """xterm, through Xwayland, pastes the primary selection on Shift+Insert (Ctrl+V
        reaches the program inside as the byte 0x16); the active X window tells the program
        which one has the focus, and once a Wayland window has it, that window gets Ctrl+V."""
        s = self.session
        first, second = "你好，xterm", "第二 native"
        s.write_config([(F2, first), (F3, second)])
        s.start_vostrel()
        self.terminal_then_native_field("xterm", ["xterm", "-T", "Vostrel xterm", "-e"], {}, first, second,
                                        lambda _: s.desk.focus(s.desk.wait_window("Vostrel xterm", TIMEOUT)))

    def terminal_then_native_field(self, name, command, env, first, second, focused):
        """Starts the terminal running a reader of its raw input and waits for
        `focused(received)` (received: the file of what the reader got); F2 must then put
        `first` into it as it is, then F3 `second` into a native GTK field opened after it,
        and nothing into the terminal. Returns what the field held before."""
        s = self.session
        received, ready = s.out / f"{name}.bytes", s.out / f"{name}.ready"
        s.spawn(name, command + ["/usr/bin/python3", TERMINAL_READER, received, ready],
                env=s.env(LANG="C.UTF-8", LC_ALL="C.UTF-8", **env), log=s.out / f"{name}.log")
        poll(ready.exists, TIMEOUT, what=f"the reader in {name}")
        focused(received)
        start = len(received.read_bytes())
        s.press("F2")
        poll(lambda: received.read_bytes()[start:] == first.encode(), TIMEOUT,
             what=lambda: f"F2's text in {name} (got {received.read_bytes()[start:]!r}); the program's log:\n"
                          f"{s.vostrel_output()}")
        before = s.start_native_target()
        s.press("F3")
        s.wait_native(before + second)
        self.assertNotIn(second.encode(), received.read_bytes())
        return before

    def wait_until_it_pastes(self, name, received):
        """Waits until the terminal pastes on Ctrl+Shift+V. KWin gives a new window the
        keyboard as it activates it, but Konsole (Qt) counts its window active only once it
        has applied KWin's configure and made a round trip of its own; a key that comes
        sooner is typed, not matched with a shortcut: Ctrl+Shift+V reaches the program
        inside as the byte 0x16. A loaded machine holds a starting Konsole that long. So the
        test puts a text of its own on the clipboard and presses Ctrl+Shift+V, one press at
        a time, each until its byte or its paste has come, until the paste comes."""
        s = self.session
        probe = "terminal ready"
        s.spawn("clipboard", ["wl-copy", "--foreground", probe])
        poll(lambda: s.clipboard_text() == probe, TIMEOUT, what=f"the clipboard to hold {probe!r}")

        def pasted():
            start = len(received.read_bytes())
            s.press("ctrl+shift+v")

            def came():
                new = received.read_bytes()[start:]
                return new if new in (b"\x16", probe.encode()) else None
            return poll(came, TIMEOUT, what=lambda: f"Ctrl+Shift+V's byte or paste in {name} "
                                                    f"(got {received.read_bytes()[start:]!r})") == probe.encode()
        poll(pasted, TIMEOUT, interval=0, what=f"{name} to paste on Ctrl+Shift+V")

    # Native terminals that paste on Ctrl+Shift+V: (program, command before the reader's,
    # the names KWin gives its window). foot stalls before its first frame under KWin 5.27.
    NATIVE_TERMINALS = [
        ("konsole", ["konsole", "--separate", "--nofork", "-e"], "konsole, org.kde.konsole"),
        ("foot", ["foot", "--title", "Vostrel foot", "--"], "foot, foot"),
    ]

    def test_a_native_terminal_gets_ctrl_shift_v_and_a_native_window_after_it_ctrl_v(self):
        """A terminal on Wayland's own protocol takes Ctrl+V as the byte 0x16 for the program
        inside and pastes on Ctrl+Shift+V. KDE tells no other program which Wayland window
        is active: the program's script in KWin does, from KWin's own connection only."""
        s = self.session
        installed = [t for t in self.NATIVE_TERMINALS if shutil.which(t[0]) and (t[0] != "foot" or
                                                                               s.paste_waits_for_release)]
        if not installed:
            self.skipTest("no native terminal that runs under this KWin is installed")
        name, command, reported = installed[0]
        first, second = f"你好，{name}", "第二 native"
        s.write_config([(F2, first), (F3, second)])
        s.start_vostrel("--verbose")
        # KWin activates the new window; the program hears of it from its script, with the
        # window's process.
        def focused(received):
            poll(lambda: f"KWin activated a window: {reported}" in s.vostrel_output(), TIMEOUT,
                 what=f"KWin's report of {name}'s window")
            pid = re.search(rf"KWin activated a window: {re.escape(reported)}.*\(process ([0-9]+)\)",
                            s.vostrel_output()).group(1)
            self.assertEqual(Path(f"/proc/{pid}/comm").read_text().strip(), name, s.vostrel_output())
            self.wait_until_it_pastes(name, received)
        before = self.terminal_then_native_field(
            name, command, {"SHELL": "/bin/sh", "QT_QPA_PLATFORM": "wayland"}, first, second, focused)
        # Other connections that report a terminal are not taken for KWin: the field
        # still gets Ctrl+V. The program knows KWin's connection: it asks the bus nothing
        # for a forged report, and says once that it refused them.
        unique = re.search(r"told by the program's script, calling (:[0-9.]+)", s.vostrel_output()).group(1)
        questions = s.dir / "bus-questions"
        s.spawn("bus monitor", ["dbus-monitor", "--session",
                                "type='method_call',interface='org.freedesktop.DBus',member='GetNameOwner'"],
                log=questions)
        poll(lambda: questions.exists() and questions.stat().st_size > 0, TIMEOUT, what="the bus monitor")
        forged = s.run(["sh", "-c", "for i in 1 2 3 4 5 6 7 8; do dbus-send --session --print-reply "
                        f"--dest={unique} /org/vostrel/KWinFocus org.vostrel.KWinFocus.Activated string:foot "
                        "string:foot string:foot string:1 2>&1; done"], check=False)
        self.assertEqual(forged.count("not KWin"), 8, forged)
        # A question of the test's own, last: once the monitor shows it, it has shown the
        # program's too.
        s.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
               "org.freedesktop.DBus.GetNameOwner", "string:org.vostrel.TheEnd"], check=False)
        poll(lambda: "org.vostrel.TheEnd" in questions.read_text(errors="replace"), TIMEOUT,
             what="the test's own question in the bus monitor")
        asked = [line for line in questions.read_text(errors="replace").splitlines() if f"sender={unique} " in line]
        self.assertEqual(asked, [], "the program asked the bus for KWin's owner at a forged report")
        self.assertEqual(s.vostrel_output().count("not from KWin: not taken"), 1, s.vostrel_output())
        s.press("F2")
        s.wait_native(before + second + first)
        self.assertEqual(s.close_vostrel(), 0)
        # The script goes with the program.
        loaded = s.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                        "org.kde.kwin.Scripting.isScriptLoaded", "string:vostrel-focus"])
        self.assertIn("boolean false", loaded)

    def test_hotkeys_on_digits_letters_and_modifiers(self):
        """Hotkeys whose modifiers the user still holds when the hotkey fires: each slot
        pastes its text and nothing else into the native window (Shift+1 is the key KWin
        calls "!"; a held Alt or Shift would turn Ctrl+V into another keystroke), on KWin 5
        while they are held, on KWin 6 once they come up."""
        s = self.session
        cases = [  # (stored hotkey, modifiers held, key pressed, text)
            (ALT | ord("1"), "alt", "1", "alt one"),
            (SHIFT | ord("1"), "shift", "1", "shift one"),
            (SHIFT | ord("A"), "shift", "a", "shift a"),
            (CTRL | ALT | ord("Q"), "ctrl+alt", "q", "ctrl alt q"),
        ]
        s.write_config([(hotkey, text) for hotkey, _, _, text in cases])
        s.start_vostrel()
        expected = s.start_native_target()
        for hotkey, held, key, text in cases:
            with self.subTest(hotkey=hex(hotkey)):
                expected += text
                self.assertEqual(s.hold_for_paste(held, key, text, lambda: s.wait_native(expected)), 0)

    def test_two_hotkeys_under_one_held_alt(self):
        """KWin 6, Alt held down through Alt+1 and Alt+2: the first paste's keys wait for Alt
        to come up, and the clipboard holds text 2 once Alt+2 has come. The second paste
        replaces the first: text 2 comes once, text 1 never. A paste after it shows that
        nothing else came."""
        s = self.session
        if not s.paste_waits_for_release:
            # KWin 5 pastes at once, and the paste's key-up of Alt counts for the user's:
            # the next key under the same Alt is no longer Alt+2.
            self.skipTest("KWin 5 does not hold the paste back")
        s.write_config([(ALT | ord("1"), "text 1"), (ALT | ord("2"), "text 2"), (F2, "end")])
        s.start_vostrel()
        before = s.start_native_target()
        first, second = s.out / "first-pressed", s.out / "second-pressed"
        for marker in (first, second):
            marker.unlink(missing_ok=True)
        alt, one, two = KEYS["alt"], KEYS["1"], KEYS["2"]
        presser = s.spawn("presser", [s.keys, "w100", f"+{alt}", f"+{one}", f"-{one}", f"e{first}",
                                      f"+{two}", f"-{two}", f"e{second}", f"-{alt}"])
        for text, marker in (("text 1", first), ("text 2", second)):
            poll(lambda: s.clipboard_text() == text, TIMEOUT,
                 what=lambda: f"the clipboard to hold {text!r} (it holds {s.clipboard_text()!r})")
            self.assertEqual(s.native_text(), before, "a paste came while Alt was held")
            marker.write_text("")
        self.assertEqual(presser.wait(TIMEOUT), 0)
        s.wait_native(before + "text 2")
        s.press("F2")
        s.wait_native(before + "text 2end")
        self.assertEqual(s.close_vostrel(), 0)

    def test_save_moves_the_key_and_release_and_exit_free_it(self):
        """保存 with a changed key: the old key types as usual, the new one pastes. 重置 frees
        the key; so does the exit, which keeps the action and its key for the next start."""
        s = self.session
        s.write_config([(F2, "one")])
        s.start_vostrel()
        self.assertEqual(s.shortcut("hotkey-c000", 1), [qt_f(2)])
        s.type_hotkey(1, "F4")
        s.save()
        self.assertEqual(s.shortcut("hotkey-c000", 1), [qt_f(4)])
        s.start_x_target()
        s.press("F2")
        s.press("F4")
        s.wait_x_target("one")
        self.assertIn("press F2", s.x_target_log())

        s.click("Button3")  # 重置
        s.desk.focus(s.target_window)
        s.press("F4")
        s.press("a")
        s.wait_x_target("onea")
        self.assertIn("press F4", s.x_target_log())

        s.type_hotkey(1, "F5")
        s.save()
        s.desk.focus(s.target_window)
        s.press("F5")
        s.wait_x_target("oneaone")
        self.assertEqual(s.close_vostrel(), 0)
        s.press("F5")
        s.press("a")
        s.wait_x_target("oneaonea")
        self.assertIn("press F5", s.x_target_log())
        self.assertEqual(s.shortcut("hotkey-c000", 1), [qt_f(5)])

    def test_sigterm_sets_the_actions_inactive_and_frees_the_key(self):
        """kill -TERM ends the program as its exit does: its actions go inactive and their
        keys reach the windows again; KWin's own keys stay as they were; the next start
        takes the key again."""
        s = self.session
        def kwins_own():  # the keys of KWin's "Walk Through Windows" (Alt+Tab)
            out = s.kglobalaccel("shortcut", "array:string:kwin,Walk Through Windows,KWin,Walk Through Windows")
            return [line.split() for line in out.splitlines() if line.strip().startswith("int32")]
        before = kwins_own()
        self.assertTrue(before)
        s.write_config([(F2, "one")])
        s.start_vostrel()
        self.assertTrue(s.component_active())
        s.start_x_target()
        s.press("F2")
        s.wait_x_target("one")
        s.vostrel.send_signal(signal.SIGTERM)
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        self.assertFalse(s.component_active())
        s.desk.focus(s.target_window)
        s.press("F2")
        s.press("a")
        s.wait_x_target("onea")
        self.assertIn("press F2", s.x_target_log())
        self.assertEqual(kwins_own(), before)

        s.start_vostrel()
        s.desk.focus(s.target_window)
        s.press("F2")
        s.wait_x_target("oneaone")
        self.assertEqual(s.close_vostrel(), 0)

    def test_a_change_in_system_settings_survives_a_restart(self):
        """The user gives the slot's action another key, as System Settings does: it pastes
        on that key, in this run and after a restart with the same settings; once the slot's
        key changes in the program, the program's key is back."""
        s = self.session
        s.write_config([(F2, "two")])
        s.start_vostrel()
        s.set_foreign_shortcut("hotkey-c000", 1, qt_f(6))
        s.start_x_target()
        s.press("F6")
        s.wait_x_target("two")
        self.assertEqual(s.close_vostrel(), 0)

        s.start_vostrel()
        self.assertEqual(s.shortcut("hotkey-c000", 1), [qt_f(6)])
        s.desk.focus(s.target_window)
        s.press("F2")
        s.press("F6")
        s.wait_x_target("twotwo")
        self.assertIn("press F2", s.x_target_log())
        self.assertEqual(s.close_vostrel(), 0)

        s.write_config([(F4, "two")])
        s.start_vostrel()
        self.assertEqual(s.shortcut("hotkey-c000", 1), [qt_f(4)])

    def test_a_key_taken_by_another_action_is_refused_and_the_log_says_why(self):
        """A key another component holds is refused: the slot does not paste, the other
        slots do; the window says nothing (no message box), the log says why."""
        s = self.session
        # KWin's own "Walk Through Windows" holds Alt+Tab.
        s.write_config([(0x8000 | 0x09, "taken"), (F2, "free")])
        s.start_vostrel()
        self.assertFalse(any(s.shortcut("hotkey-c000", 1)))
        line = ("vostrel.hotkeys: slot 1 (Alt + Tab) not registered (kglobalaccel): another global shortcut of KDE "
                "holds the key (kglobalaccel gave the action no key)")
        poll(lambda: line in s.vostrel_log.read_text("utf-8", errors="replace").splitlines(), TIMEOUT,
             what=f"{line!r} in the log")
        s.start_x_target()
        s.press("F2")
        s.wait_x_target("free")
        self.assertEqual(s.close_vostrel(), 0)


if __name__ == "__main__":
    unittest.main()
