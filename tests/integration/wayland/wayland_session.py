"""What the tests of the Linux program in headless Wayland sessions share, whichever the
compositor (sway_session.py, kwin_session.py, gnome_session.py, portal_session.py): the
ordinary user a session runs as and running programs as it, a clean environment, the
session's folder and runtime directory, a private session bus, starting and ending the
session's processes, Xwayland's socket folder and finding a compositor's Xwayland, and
screenshots' folder.

Compositors refuse to run as root, and the program must work as an ordinary user with
no special rights: so a session runs as one. When the tests run as root (as CI does)
that is a user made for them; otherwise the tests' own user.
"""

import fcntl
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The tests' reader of a terminal's raw input.
TERMINAL_READER = HERE.parent / "common" / "terminal_reader.py"
sys.path.insert(0, str(HERE.parent / "common"))
sys.path.insert(0, str(HERE.parent / "linux"))

import expected  # noqa: E402
import session  # noqa: E402
import xdesktop  # noqa: E402
# The program and the tests' helper programs, where the X11 tests find them.
from linux_session import BUILD, ROOT, TEST_BIN, VOSTREL  # noqa: E402,F401
from xdesktop import poll, stop_process  # noqa: E402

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
    # Suites that run side by side may all find the user missing: one makes it, under a
    # lock that every run on this system (or in this root) shares.
    with open("/var/tmp/vostrel-test-user.lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            return pwd.getpwnam(TEST_USER)
        except KeyError:
            subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                            "--shell", "/usr/sbin/nologin", TEST_USER], check=True)
            return pwd.getpwnam(TEST_USER)


def as_user(user, command):
    """The command line that runs a command as `user` (as it is when that is who runs the
    tests). Files of the tests that it names are ones that user can read."""
    command = [str(part) for part in command]
    if os.getuid() != 0 or user.pw_uid == 0:
        return command
    return ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--init-groups",
            *[session.readable_by_all(part) for part in command]]


def clean_env(user, home, runtime, **extra):
    """A clean environment of the session's user; the sanitizer build's settings reach its
    programs."""
    env = {
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "HOME": str(home),
        "USER": user.pw_name,
        "LANG": "C.UTF-8",
        "XDG_RUNTIME_DIR": str(runtime),
    }
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update({key: str(value) for key, value in extra.items()})
    return session.sanitizer_files_for_all(env)


def make_x11_socket_folder():
    """Xwayland's socket folder, as the system makes it at boot: root's, and every user's
    to make sockets in. It is missing on a fresh machine or in a bare container, and an
    Xwayland started as the session's user there makes it that user's alone (0755): then
    an X server of another user, or root's Xvfb, cannot listen."""
    if os.geteuid() != 0:
        return
    folder = Path("/tmp/.X11-unix")
    folder.mkdir(exist_ok=True)
    os.chown(folder, 0, 0)
    folder.chmod(0o1777)


def xwayland_command_line(belongs):
    """The command line of a running Xwayland for which belongs(pid) is true (the
    compositor's child, or one of its process group), with a display and an authority
    file; None while there is none."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if not belongs(int(entry.name)):
                continue
            argv = [part.decode() for part in (entry / "cmdline").read_bytes().split(b"\0") if part]
        except (OSError, ValueError, IndexError):
            continue
        if argv and argv[0].endswith("Xwayland") and "-auth" in argv[:-1] and any(a.startswith(":") for a in argv):
            return argv
    return None


def parent_of(pid):
    stat = Path(f"/proc/{pid}/stat").read_text()
    return int(stat.rsplit(")", 1)[1].split()[1])


def net_active_window(xprop_output):
    """The window that `xprop -root _NET_ACTIVE_WINDOW` names: 0 while a Wayland window
    has the focus under mutter 43; None when the root has no such property."""
    out = xprop_output
    return int(out.rsplit("#", 1)[1].split(",")[0], 16) if "#" in out else None


def active_x_window(desk):
    """The X window that has the focus on Xwayland's display, by its window manager's
    word: 0 while a Wayland window has it (mutter 43 names no window then, mutter 48 a
    1x1 override-redirect window of its own, which no window manager makes active)."""
    wid = net_active_window(desk.run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False))
    if wid and "Override Redirect State: yes" in desk.run("xwininfo", "-id", str(wid), check=False):
        return 0
    return wid


def end_group(leader, timeout=10.0):
    """Ends a process started in a session of its own (start_new_session) and everything
    in its process group: SIGTERM, then SIGKILL to whatever is left after a while (a
    compositor may hang on its way out when stopped right after its start)."""
    group = leader.pid

    def empty():
        leader.poll()  # a leader that has ended but is not reaped still counts
        try:
            os.killpg(group, 0)
        except ProcessLookupError:
            return True
        return False
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            break
        try:
            poll(empty, timeout, interval=0.1, what="the session's processes to end")
            break
        except AssertionError:
            continue
    leader.wait(TIMEOUT)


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
        self.processes = []     # (name, Popen), in start order
        self.groups = set()     # the pids of those that lead a process group of their own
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
        return as_user(self.user, command)

    def env(self, **extra):
        """A clean environment of the session's user, with the session's bus."""
        return clean_env(self.user, self.home, self.runtime,
                         DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.runtime}/bus", **extra)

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
        make_x11_socket_folder()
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
                if process.pid in self.groups:
                    end_group(process)  # with what it started, even once it has ended itself
                elif process.poll() is None:
                    stop_process(process)
                for pipe in (process.stdin, process.stdout, process.stderr):
                    if pipe is not None:
                        pipe.close()
            self.processes.clear()
            self.processes_ended()
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)

    def processes_ended(self):
        """Called by close() once the processes spawn() started have ended, before the
        session's folder goes."""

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

    def save(self):
        """Clicks 保存 and waits until config.ini has been written again; where it is not,
        says where the pointer was and how the program's log ends."""
        before = self.config.stat().st_mtime_ns if self.config.exists() else None
        self.click("Button_Save")
        poll(lambda: self.config.exists() and self.config.stat().st_mtime_ns != before, TIMEOUT,
             what=lambda: (f"config.ini written by 保存 (the pointer at {self.desk.pointer()}; "
                           f"the program's log ends {self.vostrel_output()[-800:]!r})"))

    def wait_log_line(self, line):
        """Waits for the line in what the program wrote (its log on standard error)."""
        try:
            poll(lambda: line in self.vostrel_output().splitlines(), TIMEOUT, what=f"the line {line!r}")
        except Exception as error:
            raise AssertionError(f"{error}\nThe program's log:\n{self.vostrel_output()}") from error

    def mechanisms(self):
        """The mechanisms that the program said started: {"hotkeys": ..., "clipboard": ..., "paste keys": ..., "focus": ...}."""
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
        # The message is made at the time out: what the target holds then, and what the
        # program said.
        poll(lambda: self.target_text() == text, TIMEOUT,
             what=lambda: f"the target to hold {text!r} (it holds {self.target_text()!r}); "
                          f"the program's log:\n{self.vostrel_output()[-3000:]}")


