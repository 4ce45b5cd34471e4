"""A headless sway session for the Linux program's tests: sway (1.7 or 1.10) run headless with
Xwayland, on a private session bus, as the session's ordinary user (wayland_session.py),
with the program, its paste targets and wtype's key presses in it.

    s = SwaySession("name").start()
    s.write_config([(113, "text")])
    s.start_vostrel()                 # waits for its window
    s.start_native_target()           # a GTK field on Wayland's own protocol, focused
    s.press("-k", "F2")               # wtype's words
    s.wait_target_text("text")
    s.close_vostrel()                 # the exit code
    s.close()
"""

import json
import os
import pwd
import shutil
import subprocess

from wayland_session import (HERE, MAIN_CAPTION, NATIVE_TARGET, SCREENSHOTS, SYSTEM_PYTHON,  # noqa: F401
                             TEST_BIN, TIMEOUT, X_TARGET, WaylandSession, poll)
import expected  # noqa: E402 (their folder is on the path once wayland_session is imported)
import xdesktop  # noqa: E402


# press()'s first key, which sway takes for a binding that does nothing.
LEAD_KEY = "F24"


class SwaySession(WaylandSession):
    """sway run headless, with Xwayland started at once."""

    def __init__(self, name, config_lines=()):
        super().__init__(name)
        self.sway_config = self.dir / "sway.conf"
        # Lines of the user's own configuration may name the session's folder as {dir}.
        self.sway_config.write_text("\n".join(["xwayland force", "output HEADLESS-1 resolution 1280x800",
                                               f"bindsym {LEAD_KEY} nop",
                                               *(line.format(dir=self.dir) for line in config_lines)]) + "\n")
        self.give(self.sway_config)
        self.swaysock = None
        self.wayland_display = None
        self.display = None
        self.desk = None

    def start(self):
        super().start()
        sway = self.spawn("sway", ["sway", "-c", self.sway_config],
                          env=self.env(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES=1),
                          log=self.dir / "sway.log")

        def sockets():
            if sway.poll() is not None:
                raise AssertionError("sway ended: " + (self.dir / "sway.log").read_text(errors="replace")[-2000:])
            ipc = sorted(self.runtime.glob("sway-ipc.*.sock"))
            wayland = sorted(p for p in self.runtime.glob("wayland-*") if p.is_socket())
            return (ipc[0], wayland[0].name) if ipc and wayland else None

        self.swaysock, self.wayland_display = poll(sockets, TIMEOUT, what="sway's sockets")
        # Xwayland's display, as sway gives it to what it starts.
        display_file = self.dir / "display"
        self.swaymsg("exec", f"echo $DISPLAY > {display_file}")
        self.display = poll(lambda: display_file.exists() and display_file.read_text().strip() or None,
                            TIMEOUT, what="Xwayland's display")
        # Xwayland lets in its own user only: the tests (maybe root) read its windows too.
        me = pwd.getpwuid(os.getuid()).pw_name
        poll(lambda: subprocess.run(self.as_user(["xhost", f"+si:localuser:{me}"]), env=self.env(DISPLAY=self.display),
                                    capture_output=True).returncode == 0, TIMEOUT, what="access to Xwayland")
        self.desk = xdesktop.Desktop(self.display)
        return self

    def session_env(self, **extra):
        """The session's environment; extra adds to it or replaces its variables."""
        return self.env(**{"WAYLAND_DISPLAY": self.wayland_display, "SWAYSOCK": self.swaysock,
                           "DISPLAY": self.display, **extra})

    def program_env(self, **extra):
        return self.session_env(**extra)

    def swaymsg(self, *args, check=True):
        return self.run(["swaymsg", *args], env=self.session_env(), check=check)

    def tree(self):
        return json.loads(self.swaymsg("-t", "get_tree"))

    def windows(self):
        """(title, shell, focused) of every window."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("name") is not None and not node.get("nodes"):
                found.append((node["name"], node.get("shell"), node.get("focused")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def wait_window(self, title):
        return poll(lambda: next((w for w in self.windows() if w[0] == title), None), TIMEOUT,
                    what=f"a window titled {title!r}")

    def wait_no_window(self, title):
        poll(lambda: all(w[0] != title for w in self.windows()), TIMEOUT, what=f"no window titled {title!r}")

    def focus(self, title):
        def focused():
            self.swaymsg(f'[title="^{title}$"] focus', check=False)
            return any(w[0] == title and w[2] for w in self.windows())
        poll(focused, TIMEOUT, interval=0.1, what=f"the focus on {title!r}")

    def press(self, *words):
        """Keys through a virtual keyboard of wtype's: one action per call. Its new
        keyboard's first key can be lost while the keymap is taken (under load even after
        a lead): a tap of LEAD_KEY goes first, after a lead. sway's binding keeps that tap
        from every window. wtype's keymap puts its first key on code 9, Escape in the
        usual keymap, and an X client reads a code in whatever keymap Xwayland has when
        it gets to the event: an xterm that lagged behind read a tap of Shift as Escape
        once the program's keyboard had typed a paste, and wrote ESC before the text."""
        self.run(["wtype", "-s", "400", "-k", LEAD_KEY, "-s", "100", *words], env=self.session_env())

    def screenshot(self, name):
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)
        path = self.dir / f"{name}.png"
        self.run(["grim", path], env=self.session_env())
        shutil.copy(path, SCREENSHOTS / f"{name}.png")
        return SCREENSHOTS / f"{name}.png"

    # ---- the program -------------------------------------------------------------------

    def start_vostrel(self, *args, **extra_env):
        self.vostrel = self.spawn_vostrel(*args, **extra_env)
        self.wait_window(MAIN_CAPTION)
        return self.vostrel

    def close_vostrel(self):
        """Closes the main window as the compositor's close does; returns the exit code."""
        self.swaymsg(f'[title="^{MAIN_CAPTION}$"] kill')
        return self.vostrel.wait(TIMEOUT)

    def main_window(self):
        return self.desk.wait_window(MAIN_CAPTION, TIMEOUT)

    def click(self, name):
        """Clicks a control of the program's window (through Xwayland), after giving the
        window the focus."""
        self.focus(MAIN_CAPTION)
        x, y, _, _ = self.desk.geometry(self.main_window())
        left, top, width, height = expected.window_rect(name)
        self.desk.click(x + left + width // 2, y + top + height // 2)

    def type_hotkey(self, slot, key):
        """Types a key (xdotool's name) into HotKey<slot>."""
        self.click(f"HotKey{slot}")
        self.desk.key(key)

    def set_text(self, slot, text):
        """Replaces the text of Edit<slot> by typing (ASCII)."""
        self.click(f"Edit{slot}")
        # Keys without modifiers: wtype's keyboards change Xwayland's keymap under xdotool.
        self.desk.key("End")
        self.desk.xdotool("key", "--repeat", "64", "BackSpace")
        self.desk.type_text(text)

    # ---- the paste targets ---------------------------------------------------------------

    def start_native_target(self):
        """A GTK text field on Wayland's own protocol, with the focus."""
        self.target_file = self.dir / "native.text"
        self.spawn("native target", [SYSTEM_PYTHON, HERE / "gtk_target.py", NATIVE_TARGET, self.target_file],
                   env=self.session_env(GDK_BACKEND="wayland"), log=self.dir / "native.log")
        _, shell, _ = self.wait_window(NATIVE_TARGET)
        assert shell == "xdg_shell", shell
        self.focus(NATIVE_TARGET)

    def start_x_target(self):
        """The tests' X11 paste target, through Xwayland, with the focus."""
        self.target_file = self.dir / "target.text"
        self.spawn("x target", [TEST_BIN / "vostrel_paste_target", self.dir / "target"],
                   env=self.session_env(), log=self.dir / "target.out")
        _, shell, _ = self.wait_window(X_TARGET)
        assert shell == "xwayland", shell
        self.focus(X_TARGET)
