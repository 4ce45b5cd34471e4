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
import threading
import unittest
from pathlib import Path

from linux_session import TIMEOUT, VostrelTestCase, config_text, poll
from session_bus import SessionBus
from xdesktop import stop_process

F2, F3 = 0x71, 0x72
TEXTS = ["你好，世界", " and more"]

# The tests' reader of a terminal's raw input.
READER = Path(__file__).resolve().parent.parent / "common" / "terminal_reader.py"
# A GTK 3 text field that writes what it holds to a file on every change (run on X here).
GTK_TARGET = Path(__file__).resolve().parent.parent / "wayland" / "gtk_target.py"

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
    # known by their desktop entries: sakura by the entry's ID, st (whose WM_CLASS is its
    # TERM, st-256color) by its process's program
    ("sakura", "Sakura", lambda cmd: ["sakura", "-e", *cmd]),
    ("st", "st-256color", lambda cmd: ["st", "-e", *cmd]),
    # Shift+Insert, from the primary selection
    ("xterm", "XTerm", lambda cmd: ["xterm", "-e", *cmd]),
    ("urxvt", "URxvt", lambda cmd: ["urxvt", "-e", *cmd]),
]


class ProgramLog:
    """The program's output (standard output and error joined), read as it comes."""

    def __init__(self, process):
        self._lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, args=(process.stdout,), daemon=True).start()

    def _read(self, stream):
        for line in iter(stream.readline, b""):
            with self._lock:
                self._lines.append(line.decode("utf-8", "replace"))

    def text(self):
        with self._lock:
            return "".join(self._lines)

    def count(self, words):
        return self.text().count(words)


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

    def test_a_terminal_whose_desktop_entry_comes_while_the_program_runs(self):
        """st under another name: its window gets Ctrl+V (0x16) while no entry names its
        program; once an entry is written into the user's folder, the program reads the
        entries again and pastes with Ctrl+Shift+V."""
        s = self.session
        if shutil.which("st") is None:
            self.skipTest("st is not installed")
        applications = s.dir / "data" / "applications"
        applications.mkdir(parents=True)
        s.config.write_text(config_text([(F2, TEXTS[0])] + [(0, "")] * 4), "utf-8")
        self.addCleanup(stop_process, s.desk.start_window_manager(s.dir / "wm-config"))
        s.start_vostrel(XDG_DATA_HOME=str(s.dir / "data"), QT_LOGGING_RULES="vostrel.paste.debug=true")
        log = ProgramLog(s.vostrel)
        poll(lambda: log.count("desktop entries read") == 1, TIMEOUT, what="the entries read at the start")

        latecomer = s.dir / "latecomer"
        shutil.copy2(shutil.which("st"), latecomer)
        received, ready = s.dir / "latecomer.bytes", s.dir / "latecomer.ready"
        env = s.env(LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        s.spawn("latecomer", [latecomer, "-e", sys.executable, str(READER), str(received), str(ready)],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(ready.exists, TIMEOUT, what="the reader in raw mode")
        window = poll(lambda: self.window_of_class("st-256color"), TIMEOUT, what="the terminal's window")
        s.desk.xdotool("windowactivate", "--sync", window, check=False)
        s.desk.focus(window)
        s.press("F2")
        poll(lambda: received.read_bytes() == b"\x16", TIMEOUT,
             what=f"Ctrl+V in the terminal before its entry (got {received.read_bytes()!r})")

        (applications / "latecomer.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Latecomer\nExec=latecomer\n"
            "Categories=System;TerminalEmulator;\n", "utf-8")
        poll(lambda: log.count("desktop entries read") == 2, TIMEOUT,
             what=f"the entries read again (the log: {log.text()!r})")
        s.press("F2")
        poll(lambda: received.read_bytes() == b"\x16" + TEXTS[0].encode(), TIMEOUT,
             what=f"F2's text after the entry came (got {received.read_bytes()!r})")
        self.assertIn("(a terminal emulator, by its desktop entry)", log.text())

    @unittest.skipUnless(shutil.which("xfce4-terminal"), "xfce4-terminal is not installed")
    def test_a_paste_right_after_a_focus_switch_follows_it(self):
        """The program follows the window manager's active window from its events: a hotkey
        pressed at once after the focus moves between a terminal and a GTK field (each
        activated through the window manager), or a paste asked on the command line right
        after it, pastes with the new window's keystroke. One that went by the old
        window would put Ctrl+V (0x16) into the terminal, or Ctrl+Shift+V into the field,
        which pastes nothing there."""
        s = self.session
        bus = SessionBus()
        self.addCleanup(bus.close)
        s.config.write_text(config_text([(F2, "x")] + [(0, "")] * 4), "utf-8")
        self.addCleanup(stop_process, s.desk.start_window_manager(s.dir / "wm-config"))
        s.start_vostrel(DBUS_SESSION_BUS_ADDRESS=bus.address)
        env = s.env(LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1", GDK_BACKEND="x11",
                    XDG_CONFIG_HOME=str(s.dir / "apps-config"))
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            env.pop(variable, None)
        received, ready = s.dir / "terminal.bytes", s.dir / "terminal.ready"
        s.spawn("xfce4-terminal", ["xfce4-terminal", "--disable-server", "-x", sys.executable, str(READER),
                                   str(received), str(ready)],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(ready.exists, TIMEOUT, what="the reader in raw mode")
        terminal = poll(lambda: self.window_of_class("Xfce4-terminal"), TIMEOUT, what="the terminal's window")
        field_file = s.dir / "field.text"
        s.spawn("GTK field", ["/usr/bin/python3", str(GTK_TARGET), "Vostrel focus field", str(field_file)],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        field = s.desk.wait_window("Vostrel focus field")

        def paste(by_command):
            if not by_command:
                s.press("F2")
                return
            done = subprocess.run([str(s.exe), "--paste", "1"], env=s.program_env(DBUS_SESSION_BUS_ADDRESS=bus.address),
                                  capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 0, done.stderr)

        in_terminal = in_field = 0
        for turn in range(8):
            by_command = turn >= 6
            s.desk.xdotool("windowactivate", "--sync", terminal, check=False)
            paste(by_command)
            in_terminal += 1
            poll(lambda: received.read_bytes() == b"x" * in_terminal, TIMEOUT,
                 what=f"turn {turn}: the paste in the terminal (got {received.read_bytes()!r})")
            s.desk.xdotool("windowactivate", "--sync", str(field), check=False)
            paste(by_command)
            in_field += 1
            poll(lambda: field_file.exists() and field_file.read_text("utf-8") == "x" * in_field, TIMEOUT,
                 what=f"turn {turn}: the paste in the GTK field (got "
                      f"{field_file.read_text('utf-8') if field_file.exists() else None!r})")

    def window_of_class(self, wm_class):
        out = self.session.desk.xdotool("search", "--onlyvisible", "--class", f"^{wm_class}$", check=False)
        windows = out.split()
        return windows[0] if windows else None


if __name__ == "__main__":
    unittest.main()
