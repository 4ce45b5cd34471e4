"""Pasting into terminals on X11. A terminal takes Ctrl+V as a control character for the
program inside it (bash then takes the next key literally, vim starts a block selection);
its own paste is Ctrl+Shift+V, and xterm and urxvt paste the primary selection on
Shift+Insert.

Each terminal runs the tests' own reader: the terminal's input in raw mode, appended
byte for byte to a file, as a shell or an editor would receive it. Under a window manager
(openbox, which names the active window), with the terminal focused, the hotkeys F2 (a
Chinese text) and F3 (a second one) are pressed; the file must hold both texts and
nothing else: a Ctrl+V that reached the terminal shows as the byte 0x16, a Shift+Insert
that pasted an older selection as other text."""

import shlex
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from linux_session import TIMEOUT, VostrelTestCase, config_text, poll
from xdesktop import stop_process

F2, F3 = 0x71, 0x72
TEXTS = ["你好，世界", " and more"]

# The tests' reader of a terminal's raw input.
READER = Path(__file__).resolve().parent.parent / "common" / "terminal_reader.py"

# name, the WM_CLASS class it is found by, and the command that runs the reader in it.
TERMINALS = [
    ("xfce4-terminal", "Xfce4-terminal", lambda cmd: ["xfce4-terminal", "--disable-server", "-x", *cmd]),
    ("konsole", "konsole", lambda cmd: ["konsole", "--separate", "-e", *cmd]),
    ("gnome-terminal", "Gnome-terminal",
     lambda cmd: ["dbus-run-session", "--", "gnome-terminal", "--wait", "--", *cmd]),
    # MATE Terminal reads the clipboard as soon as it changes, as GNOME Terminal does;
    # Tilix (VTE, as both) and kitty do not, and get no wait before their paste.
    ("mate-terminal", "Mate-terminal",
     lambda cmd: ["dbus-run-session", "--", "mate-terminal", "--disable-factory", "-x", *cmd]),
    ("tilix", "Tilix", lambda cmd: ["dbus-run-session", "--", "tilix", "--new-process", "-e", shlex.join(cmd)]),
    ("kitty", "kitty", lambda cmd: ["kitty", *cmd]),
    # Shift+Insert, from the primary selection
    ("xterm", "XTerm", lambda cmd: ["xterm", "-e", *cmd]),
    ("urxvt", "URxvt", lambda cmd: ["urxvt", "-e", *cmd]),
]


class Terminals(VostrelTestCase):

    def test_each_terminal_gets_the_texts_without_a_control_character(self):
        s = self.session
        s.config.write_text(config_text([(F2, TEXTS[0]), (F3, f'"{TEXTS[1]}"')] + [(0, "")] * 3), "utf-8")
        self.addCleanup(stop_process, s.desk.start_window_manager(s.dir / "wm-config"))
        s.start_vostrel()
        reader = READER
        # A selection of the user's own, which a Shift+Insert of the old selection would
        # paste instead.
        subprocess.run(["xclip", "-selection", "primary", "-loops", "0"], input=b"OLD PRIMARY",
                       env=s.env(), timeout=TIMEOUT, check=False)
        tried = 0
        for name, wm_class, command in TERMINALS:
            with self.subTest(terminal=name):
                if shutil.which(command([])[0]) is None or shutil.which(name) is None:
                    self.skipTest(f"{name} is not installed")
                tried += 1
                received, ready = s.dir / f"{name}.bytes", s.dir / f"{name}.ready"
                env = s.env(LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1",
                            XDG_CONFIG_HOME=str(s.dir / f"{name}-config"))
                for variable in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
                    env.pop(variable, None)
                terminal = s.spawn(name, command([sys.executable, str(reader), str(received), str(ready)]),
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                poll(ready.exists, TIMEOUT, what=f"{name}'s reader in raw mode")
                window = poll(lambda: self.window_of_class(wm_class), TIMEOUT, what=f"{name}'s window")
                s.desk.xdotool("windowactivate", "--sync", window, check=False)
                s.desk.focus(window)
                s.press("F2")
                poll(lambda: received.read_bytes() == TEXTS[0].encode(), TIMEOUT,
                     what=f"F2's text in {name} (got {received.read_bytes()!r})")
                s.press("F3")
                poll(lambda: received.read_bytes() == "".join(TEXTS).encode(), TIMEOUT,
                     what=f"F3's text after F2's in {name} (got {received.read_bytes()!r})")
                s.screenshot(f"terminal-{name}")
                stop_process(terminal)
                # GNOME Terminal's window belongs to its server, which outlives the command.
                s.desk.xdotool("windowkill", window, check=False)
                poll(lambda: self.window_of_class(wm_class) is None, TIMEOUT, what=f"{name}'s window gone")
        if tried == 0:
            self.skipTest("no terminal is installed")

    def window_of_class(self, wm_class):
        out = self.session.desk.xdotool("search", "--onlyvisible", "--class", f"^{wm_class}$", check=False)
        windows = out.split()
        return windows[0] if windows else None


if __name__ == "__main__":
    unittest.main()
