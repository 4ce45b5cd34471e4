"""The Linux program on GNOME's compositor (mutter 43 or 48, headless, with Xwayland): GNOME's
custom keybindings that it keeps for its slots, `vostrel --paste N` into a window on
Wayland's own protocol and into an Xwayland window, and the clipboard between them.

Keys are pressed through mutter's remote-desktop API. The settings daemon's media-keys
plugin, which runs the keybindings' commands, takes its keys through GNOME Shell's key
grabber: with mutter alone it never sees a key, so there the command is run as the plugin
would run it; under GNOME Shell 43 or 48 (headless too) a key press runs it."""

import re
import shlex
import signal
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))

from gnome_session import (CUSTOM_FOLDER, HERE, SYSTEM_PYTHON, TEST_BIN, TIMEOUT, GnomeShellSession,  # noqa: E402
                           MutterSession, poll)
from session import config_text  # noqa: E402
from expected import MAIN_CAPTION  # noqa: E402

F2 = 0x71
CTRL_F2 = 0x4000 | F2
SHIFT_ALT_A = 0x2000 | 0x8000 | 0x41
NATIVE = "你好，世界 from the native side"
USER_PATH = CUSTOM_FOLDER + "custom0/"
USER_ENTRY = {"name": "Terminal", "command": "gnome-terminal", "binding": "<Control><Alt>t"}


def slot_path(slot):
    return f"{CUSTOM_FOLDER}vostrel-slot{slot}/"


class Gnome(unittest.TestCase):

    SESSION = MutterSession

    def setUp(self):
        self.s = self.SESSION(self.id().rsplit(".", 1)[-1])
        self.addCleanup(self.s.close)
        self.s.start()

    def start_vostrel(self, entries, media_keys=True):
        """The program, after the settings daemon's media-keys plugin (without it, GNOME's
        keybindings are not taken)."""
        s = self.s
        if media_keys:
            s.start_media_keys()
        s.write_config(config_text(entries))
        self.log = Path(str(s.dir / "vostrel.log") + ".err")
        self.vostrel = s.spawn([s.exe], s.dir / "vostrel.log", VOSTREL_SHOW_MECHANISMS="1")
        self.main_window = s.x_window(MAIN_CAPTION)
        if media_keys:
            self.assertIn("vostrel: hotkeys gnome-keybindings, clipboard x11,", self.log.read_text())

    def paste_command(self, slot):
        done = self.s.run(self.s.exe, "--paste", str(slot))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))

    def start_native_field(self):
        """A GTK text field on Wayland's own protocol, with the focus: once it has it, no X
        window is active. It writes what it holds to `native` and the clipboard as it sees
        it to `native`.clipboard."""
        self.native = self.s.out / "native"
        self.s.spawn([SYSTEM_PYTHON, HERE / "native_field.py", "native field", self.native], self.s.dir / "field.out",
                     GDK_BACKEND="wayland")
        poll(lambda: self.s.active_x_window() == 0, TIMEOUT, what="the native field to have the focus")

    def native_text(self, suffix=""):
        path = Path(str(self.native) + suffix)
        return path.read_text("utf-8") if path.exists() else None

    def paste_into_native_field(self, text):
        """Ctrl+V into the native field, Ctrl held down until the field has it. mutter
        passes a key on to a Wayland window with the modifiers as they stand by then: a
        chord sent all at once can be over before its Ctrl is passed on, and under load the
        field got Ctrl's press with no Ctrl in its modifiers, and V as a plain "v"."""
        s = self.s

        def presses():
            return (self.native_text(".keys") or "").splitlines().count("press Control_L")

        before = presses()
        s.press("+ctrl")
        try:
            poll(lambda: presses() > before, TIMEOUT, what="the native field to have Ctrl's press")
            s.press("v")
            try:
                poll(lambda: self.native_text() == text, TIMEOUT, what="the paste in the native field")
            except AssertionError as error:
                raise AssertionError(f"{error}; the field holds {self.native_text()!r}") from None
        finally:
            s.press("-ctrl")

    def wait_native_clipboard(self, text):
        """The compositor has given the native field the clipboard holding `text`."""
        poll(lambda: self.native_text(".clipboard") == text, TIMEOUT,
             what=f"the Wayland clipboard, as the native field sees it, to hold {text!r}")

    def start_x_target(self):
        """The tests' X11 paste target, active; returns the file of what it holds."""
        s = self.s
        target = s.out / "target"
        s.spawn([TEST_BIN / "vostrel_paste_target", target], s.dir / "target.out")
        window = s.x_window("Vostrel paste target")
        s.run("xdotool", "windowactivate", "--sync", str(window))
        poll(lambda: s.active_x_window() == window, TIMEOUT, what="the target to be active")
        return Path(str(target) + ".text")

    def test_paste_command_puts_the_text_where_a_native_window_pastes_it(self):
        s = self.s
        self.start_vostrel([(F2, "one"), (CTRL_F2, NATIVE), (0, ""), (0, ""), (0, "")])
        self.start_native_field()
        s.start_keys()
        self.paste_command(2)
        # The program's X selection is the Wayland clipboard, though no X window has the
        # focus; the native field's own Ctrl+V takes it.
        self.wait_native_clipboard(NATIVE)
        self.paste_into_native_field(NATIVE)

    def test_paste_command_into_an_xwayland_window_by_xtest(self):
        s = self.s
        self.start_vostrel([(F2, "one"), (CTRL_F2, "两 two"), (0, ""), (0, ""), (0, "")])
        text = self.start_x_target()
        self.paste_command(2)
        poll(lambda: text.exists() and text.read_text("utf-8") == "两 two", TIMEOUT,
             what="the paste in the Xwayland target")
        self.paste_command(1)
        poll(lambda: text.read_text("utf-8") == "两 twoone", TIMEOUT, what="the second paste")

    def test_keybindings_are_ours_alone_and_go_at_the_end(self):
        s = self.s
        # The user's own binding, and what an earlier copy left behind.
        s.set_custom_paths([USER_PATH, slot_path(4)])
        s.set_custom_entry(USER_PATH, USER_ENTRY)
        s.set_custom_entry(slot_path(4), {"name": "Vostrel 4", "command": "/gone/vostrel --paste 4",
                                          "binding": "F9"})
        # Slot 3 has the user's key, slot 4 none: neither gets an entry.
        self.start_vostrel([(F2, "one"), (CTRL_F2, "two"), (0x4000 | 0x8000 | 0x54, "on <Control><Alt>t"),
                            (0, ""), (SHIFT_ALT_A, "five")])
        self.assertEqual(s.custom_paths(), [USER_PATH, slot_path(1), slot_path(2), slot_path(5)])
        entry = s.custom_entry(slot_path(1))
        self.assertEqual((entry["name"], entry["binding"]), ("Vostrel 1", "F2"))
        # The settings daemon splits the command as a shell would.
        self.assertEqual(shlex.split(entry["command"]), [str(s.exe), "--paste", "1"])
        self.assertEqual(s.custom_entry(slot_path(2))["binding"], "<Control>F2")
        self.assertEqual(s.custom_entry(slot_path(5))["binding"], "<Shift><Alt>a")
        for slot in (3, 4):
            self.assertEqual(s.custom_entry(slot_path(slot))["binding"], "", slot)
        self.assertEqual(s.custom_entry(USER_PATH), USER_ENTRY)

        # The command of an entry, run as the settings daemon runs it, pastes its slot.
        text = self.start_x_target()
        done = s.run("sh", "-c", s.custom_entry(slot_path(5))["command"])
        self.assertEqual(done.returncode, 0, done.stderr)
        poll(lambda: text.exists() and text.read_text("utf-8") == "five", TIMEOUT, what="slot 5's paste")

        # The end takes ours away and leaves the user's.
        s.desk.close_window(self.main_window)
        self.assertEqual(self.vostrel.wait(TIMEOUT), 0)
        self.assertEqual(s.custom_paths(), [USER_PATH])
        for slot in (1, 2, 5):
            self.assertEqual(s.custom_entry(slot_path(slot))["command"], "", slot)
        self.assertEqual(s.custom_entry(USER_PATH), USER_ENTRY)

    def test_sigterm_takes_ours_away_and_leaves_the_users(self):
        """kill -TERM (the end of a session) ends the program as its exit does; the lock
        goes with it, and the next start makes the entries again."""
        s = self.s
        s.set_custom_paths([USER_PATH])
        s.set_custom_entry(USER_PATH, USER_ENTRY)
        entries = [(F2, "one"), (CTRL_F2, "two"), (0, ""), (0, ""), (0, "")]
        self.start_vostrel(entries)
        self.assertEqual(s.custom_paths(), [USER_PATH, slot_path(1), slot_path(2)])
        self.vostrel.send_signal(signal.SIGTERM)
        self.assertEqual(self.vostrel.wait(TIMEOUT), 0)
        self.assertEqual(s.custom_paths(), [USER_PATH])
        for slot in (1, 2):
            self.assertEqual(s.custom_entry(slot_path(slot))["command"], "", slot)
        self.assertEqual(s.custom_entry(USER_PATH), USER_ENTRY)

        self.start_vostrel(entries)
        self.assertEqual(s.custom_paths(), [USER_PATH, slot_path(1), slot_path(2)])

    def test_without_the_media_keys_plugin_no_keybinding_is_written(self):
        """A desktop that names GNOME but runs no media-keys plugin (Budgie on a wlroots
        compositor) would never run the entries: the program writes none, says why, and
        takes the next mechanism: GNOME's GlobalShortcuts portal where it is installed
        (Debian 13), else X11's grabs through Xwayland."""
        s = self.s
        self.start_vostrel([(F2, "one"), (CTRL_F2, "two"), (0, ""), (0, ""), (0, "")], media_keys=False)
        hotkeys = re.search(r"^vostrel: hotkeys (\S+), clipboard x11,", self.log.read_text(), re.M).group(1)
        self.assertIn(hotkeys, ("x11", "portal"))
        self.assertIn("vostrel.session: hotkeys: gnome-keybindings passed over: XDG_CURRENT_DESKTOP (GNOME) names "
                      "GNOME, but GNOME's media-keys service (org.gnome.SettingsDaemon.MediaKeys) is neither on the "
                      f"session bus nor startable there, and nothing would run the keybindings; {hotkeys} instead",
                      self.log.read_text().splitlines())
        self.assertEqual(s.custom_paths(), [])
        s.desk.close_window(self.main_window)
        self.assertEqual(self.vostrel.wait(TIMEOUT), 0)


class GnomeShell(Gnome):
    """A key pressed in GNOME Shell runs the program's keybinding: the shell's key grabber
    hands it to the settings daemon's media-keys plugin, which runs `vostrel --paste N`."""

    SESSION = GnomeShellSession

    def wait_grab(self, grabs, accelerator):
        poll(lambda: f'"{accelerator}"' in grabs.read_text(errors="replace"), TIMEOUT,
             what=f"the media-keys plugin to have the shell grab {accelerator}")

    def test_hotkeys_through_the_keybindings_paste(self):
        s = self.s
        grabs = s.start_media_keys()
        self.start_vostrel([(F2, "one"), (CTRL_F2, NATIVE), (0, ""), (0, ""), (0, "")])
        self.wait_grab(grabs, "F2")
        self.wait_grab(grabs, "<Control>F2")
        s.start_keys()
        # The shell starts in its overview: Escape leaves it.
        s.press("Escape")
        text = self.start_x_target()
        s.press("F2")
        poll(lambda: text.read_text("utf-8") == "one", TIMEOUT, what="F2's paste in the Xwayland target")

        # Into a window on Wayland's own protocol: the keybinding puts the text on the
        # clipboard; the field's Ctrl+V takes it.
        self.start_native_field()
        s.press("ctrl+F2")
        self.wait_native_clipboard(NATIVE)
        self.paste_into_native_field(NATIVE)

    def test_xwayland_ending_with_the_session_leaves_no_entries(self):
        """A broken X connection ends the program from inside Xlib's handler (GTK's, under
        Qt's GTK theme, with _exit()): the entries go before the process does. The shell
        goes with its Xwayland; the session bus and dconf stay, as they do until the end of
        a real session."""
        s = self.s
        s.set_custom_paths([USER_PATH])
        s.set_custom_entry(USER_PATH, USER_ENTRY)
        self.start_vostrel([(F2, "one"), (0, ""), (0, ""), (0, ""), (0, "")])
        self.assertEqual(s.custom_paths(), [USER_PATH, slot_path(1)])
        s.end_xwayland()
        self.vostrel.wait(TIMEOUT)
        self.assertEqual(s.custom_paths(), [USER_PATH])
        self.assertEqual(s.custom_entry(slot_path(1))["command"], "")
        self.assertEqual(s.custom_entry(USER_PATH), USER_ENTRY)

    # The cases of the bare compositor hold in the shell too; they run once, there.
    test_paste_command_puts_the_text_where_a_native_window_pastes_it = None
    test_paste_command_into_an_xwayland_window_by_xtest = None
    test_keybindings_are_ours_alone_and_go_at_the_end = None
    test_sigterm_takes_ours_away_and_leaves_the_users = None
    test_without_the_media_keys_plugin_no_keybinding_is_written = None


if __name__ == "__main__":
    unittest.main()
