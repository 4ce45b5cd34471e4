"""A headless Wayland session for the Linux program's tests: a compositor of its own
(sway, run headless) with Xwayland, a private session bus, and the program, its paste
targets and the tests' key presser in it.

Compositors refuse to run as root, and the program must work as an ordinary user with
no special rights: so the whole session runs as one. When the tests run as root (as CI
does) that is a user made for them; otherwise the tests' own user.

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
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "common"))

import expected  # noqa: E402
import session  # noqa: E402
import xdesktop  # noqa: E402
from xdesktop import poll, stop_process  # noqa: E402

ROOT = HERE.parents[2]
BUILD = ROOT / "build" / "linux"
VOSTREL = Path(os.environ.get("VOSTREL_BIN", BUILD / "vostrel"))
TEST_BIN = Path(os.environ.get("VOSTREL_TEST_BIN", BUILD / "tests" / "integration" / "linux"))
SCREENSHOTS = Path(os.environ.get("VOSTREL_TEST_WORK", BUILD / "tests" / "integration" / "wayland" / "work")) / "screenshots"
TIMEOUT = 30.0
SYSTEM_PYTHON = "/usr/bin/python3"

MAIN_CAPTION = expected.MAIN_CAPTION
NATIVE_TARGET = "Vostrel native target"
X_TARGET = "Vostrel paste target"
TEST_USER = "vostrel-wayland"


def session_user():
    """The ordinary user the session runs as."""
    if os.getuid() != 0:
        return pwd.getpwuid(os.getuid())
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--create-home", "--home-dir", f"/var/lib/{TEST_USER}",
                        "--shell", "/usr/sbin/nologin", TEST_USER], check=True)
        return pwd.getpwnam(TEST_USER)


class WaylandSession:
    """One test's session: a folder of its own in the system's temporary directory (the
    build tree may lie below a folder the session's user cannot enter), a runtime
    directory, a private session bus, and the processes started in it, ended newest
    first by close()."""

    def __init__(self, name):
        self.user = session_user()
        # Short: socket paths in it must fit in a socket address.
        self.dir = Path(tempfile.mkdtemp(prefix="vostrel-wl-"))
        self.dir.chmod(0o755)
        self.home = self.dir / "home"
        self.runtime = self.dir / "run"
        self.app_dir = self.dir / "app"
        for folder, mode in ((self.home, 0o700), (self.runtime, 0o700), (self.app_dir, 0o755)):
            folder.mkdir(mode=mode)
        self.exe = self.app_dir / "vostrel"
        shutil.copy2(VOSTREL, self.exe)
        self.config = self.app_dir / "config.ini"
        self.give(self.dir)
        self.processes = []
        self.vostrel = None
        self.vostrel_log = self.dir / "vostrel.log"
        self.target_file = None
        self.name = name
        self.closed = False

    # ---- the session's user ------------------------------------------------------------

    def give(self, path):
        """Makes a file or a folder (with what it holds) the session user's."""
        if os.getuid() == 0:
            subprocess.run(["chown", "-R", f"{self.user.pw_uid}:{self.user.pw_gid}", str(path)], check=True)

    def as_user(self, command):
        command = [str(part) for part in command]
        if os.getuid() != 0:
            return command
        return ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--init-groups",
                *command]

    def env(self, **extra):
        """A clean environment of the session's user."""
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.home),
            "USER": self.user.pw_name,
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": str(self.runtime),
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus",
        }
        # The sanitizer build's settings reach its programs.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update({key: str(value) for key, value in extra.items()})
        return env

    def spawn(self, name, command, env=None, log=None, **popen):
        """Starts a program as the session's user; close() ends it."""
        out = open(log, "ab") if log is not None else subprocess.DEVNULL
        try:
            process = subprocess.Popen(self.as_user(command), cwd=self.dir, env=env or self.env(),
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                       **popen)
        finally:
            if log is not None:
                out.close()
        self.processes.append((name, process))
        return process

    def run(self, command, env=None, check=True, timeout=TIMEOUT):
        result = subprocess.run(self.as_user(command), cwd=self.dir, env=env or self.env(),
                                capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", errors="replace")

    # ---- lifetime ----------------------------------------------------------------------

    def start(self):
        bus = self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                  f"--address=unix:path={self.runtime}/bus"])
        poll(lambda: (self.runtime / "bus").exists() or bus.poll() is not None, TIMEOUT,
             what="the session bus")
        return self

    def close(self):
        if self.closed:
            return
        self.closed = True
        try:
            for name, process in reversed(self.processes):
                if process.poll() is None:
                    stop_process(process)
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)

    # ---- the program -------------------------------------------------------------------

    def write_config(self, entries):
        self.config.write_bytes(session.config_text(entries).encode("utf-8"))
        self.give(self.config)

    def program_env(self, **extra):
        raise NotImplementedError

    def spawn_vostrel(self, *args, **extra_env):
        return self.spawn("vostrel", [self.exe, *args], env=self.program_env(VOSTREL_SHOW_MECHANISMS=1, **extra_env),
                          log=self.vostrel_log)

    def vostrel_output(self):
        return self.vostrel_log.read_text("utf-8", errors="replace") if self.vostrel_log.exists() else ""

    def mechanisms(self):
        """What the program said it chose: {"hotkeys": ..., "clipboard": ..., "paste keys": ...}."""
        line = poll(lambda: next((l for l in self.vostrel_output().splitlines() if l.startswith("vostrel: hotkeys ")),
                                 None), TIMEOUT, what="the program's choice of mechanisms")
        words = dict(part.strip().rsplit(" ", 1) for part in line[len("vostrel: "):].split(","))
        return words

    # ---- the paste targets ---------------------------------------------------------------

    def target_text(self):
        try:
            return self.target_file.read_bytes().decode("utf-8")
        except FileNotFoundError:
            return ""

    def wait_target_text(self, text):
        poll(lambda: self.target_text() == text, TIMEOUT,
             what=f"the target to hold {text!r} (it holds {self.target_text()!r})")


class SwaySession(WaylandSession):
    """sway 1.7 run headless, with Xwayland started at once."""

    def __init__(self, name, config_lines=()):
        super().__init__(name)
        self.sway_config = self.dir / "sway.conf"
        # Lines of the user's own configuration may name the session's folder as {dir}.
        self.sway_config.write_text("\n".join(["xwayland force", "output HEADLESS-1 resolution 1280x800",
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
        return self.env(WAYLAND_DISPLAY=self.wayland_display, SWAYSOCK=self.swaysock, DISPLAY=self.display,
                        **extra)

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
        """Keys through a virtual keyboard of wtype's: one action per call, after a lead
        (its new keyboard's first key can be lost while the keymap is taken)."""
        self.run(["wtype", "-s", "300", *words], env=self.session_env())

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

    def save(self):
        before = self.config.stat().st_mtime_ns if self.config.exists() else None
        self.click("Button_Save")
        poll(lambda: self.config.exists() and self.config.stat().st_mtime_ns != before, TIMEOUT,
             what="config.ini written by 保存")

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
