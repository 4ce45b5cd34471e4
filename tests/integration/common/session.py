"""What the integration tests of both programs do the same way: one test's desktop (a
private Xvfb display, the program's folder, the processes started on it) and the verbs
that drive it. linux_session.py and winehost.py subclass Session for how their program and
paste target are started and how the main window is found and closed.

    s = Session(...).start()            # the display; the program's folder is ready
    s.start_vostrel()                   # waits for the main window (wait=False: does not)
    s.start_target()                    # the paste target, with the keyboard focus
    s.press("F2")                       # keys to whatever has the focus
    s.press_in_target("F2")             # the focus back to the target first
    s.wait_target_text("text")
    s.close_vostrel()                   # the exit code
    s.close()                           # every process, newest first, then the display

VostrelTestCase gives each test a fresh session and closes it however the test ends.
"""

import atexit
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

import expected
import xdesktop
from xdesktop import poll, stop_process


# ---- files for another user ------------------------------------------------------------

def reachable(path):
    """Whether any user may read the file: it is readable by others, and every folder above
    it open to them."""
    try:
        return bool(path.stat().st_mode & stat.S_IROTH) and all(
            folder.stat().st_mode & stat.S_IXOTH for folder in path.parents)
    except OSError:
        return True  # the command says what is wrong with it


_copies = None  # the folder of files copied for other users, made at the first need


def readable_by_all(part):
    """A command line's part, or where it names a file that an ordinary user cannot reach
    (the clone in root's home, which only root may enter), a copy of it that every user can
    read, under the same name. The copies live as long as the tests' process."""
    global _copies
    path = Path(part)
    if not path.is_absolute() or not path.is_file() or reachable(path):
        return part
    if _copies is None:
        _copies = Path(tempfile.mkdtemp(prefix="vostrel-test-files-"))
        _copies.chmod(0o755)
        atexit.register(shutil.rmtree, _copies, True)
    copy = _copies / path.relative_to(path.anchor)
    if not copy.exists():
        for folder in reversed(copy.relative_to(_copies).parents[:-1]):
            (_copies / folder).mkdir(exist_ok=True)
            (_copies / folder).chmod(0o755)
        shutil.copy2(path, copy)
        copy.chmod(0o755 if path.stat().st_mode & stat.S_IXUSR else 0o644)
    return str(copy)


def sanitizer_files_for_all(env):
    """The environment with the leak checker's suppressions file (LSAN_OPTIONS) one that
    every user can read: the sanitizer build's program, run as another user, ends with
    the sanitizer's exit code where it cannot read that file."""
    options = env.get("LSAN_OPTIONS")
    if not options:
        return env
    prefix = "suppressions="
    parts = [prefix + readable_by_all(part[len(prefix):]) if part.startswith(prefix) else part
             for part in options.split(":")]
    return dict(env, LSAN_OPTIONS=":".join(parts))

ERROR_CAPTION = expected.PRODUCT_NAME
SECTION = "配置"
# The update page's query: the product code and the version the window shows.
UPDATE_QUERY = "/?v=ZEPHRAN" + expected.VERSION


def config_text(entries, newline="\n"):
    """A settings file's text: the section, then 热键i and 参数i for each (hotkey, text)
    pair in slot order."""
    lines = [f"[{SECTION}]"]
    for slot, (hotkey, text) in enumerate(entries, start=1):
        lines += [f"热键{slot}={hotkey}", f"参数{slot}={text}"]
    return newline.join(lines) + newline


class Session:
    """One test's desktop: an Xvfb display, a folder of its own (`dir`) with the program's
    folder in it (`app_dir`, holding `exe` and `config`), and the processes started on it.
    close() ends them, newest first, then the display."""

    TIMEOUT = xdesktop.DEFAULT_TIMEOUT
    SCREENSHOTS = None      # the folder where screenshot() keeps its pictures
    TARGET_CAPTION = None   # the paste target's window title

    def __init__(self, folder):
        self.dir = Path(folder)
        self.app_dir = self.exe = self.config = None
        self.xvfb = None
        self.desk = None
        self.processes = []     # (name, Popen), in start order
        self.vostrel = None
        self.main_window = None
        self.target = None
        self.target_window = None
        self.target_file = None  # what the target holds, as UTF-8
        self.closed = False

    # ---- lifetime ----------------------------------------------------------------------

    def start(self):
        """Starts the display; returns the session."""
        # -noreset: the server would otherwise reset when its last client leaves, and
        # refuse connections for a moment (a restart right after an exit would fail).
        self.xvfb = xdesktop.Xvfb(extra_args=["-noreset"]).start()
        self.desk = xdesktop.Desktop(self.xvfb.display)
        return self

    def close(self):
        """Ends every process of the session, newest first, then the display. Once only."""
        if self.closed:
            return
        self.closed = True
        try:
            for name, process in reversed(self.processes):
                if process.poll() is None:
                    self.end_process(name, process)
                if process.stdout is not None:
                    process.stdout.close()
            self.processes.clear()
            self.processes_ended()
        finally:
            if self.xvfb is not None:
                self.xvfb.stop()

    def end_process(self, name, process):
        """Ends one running process of the session at close()."""
        stop_process(process)

    def processes_ended(self):
        """Called by close() once the processes have ended, before the display stops."""

    # ---- processes ---------------------------------------------------------------------

    def env(self, **extra):
        """The environment of a program on this display."""
        return self.desk.env(**extra)

    def command(self, command):
        """The command line that runs a program of this platform."""
        return [str(part) for part in command]

    def spawn(self, name, command, env=None, **popen):
        """Starts a program of this platform on the display, in the session's folder (not
        waiting for anything); close() ends it. Returns the process."""
        process = subprocess.Popen(self.command(command), cwd=self.dir,
                                   env=self.env() if env is None else env,
                                   stdin=subprocess.DEVNULL, **popen)
        return self.track(name, process)

    def track(self, name, process):
        """Takes a process started elsewhere into the session: close() ends it."""
        self.processes.append((name, process))
        return process

    # ---- the program -------------------------------------------------------------------

    def spawn_vostrel(self, *args, **options):
        """Starts a copy of the program (not waiting for anything); returns the process."""
        raise NotImplementedError

    def wait_main_window(self, visible=True):
        """Waits until the main window is shown (sets `main_window`), or hidden."""
        raise NotImplementedError

    def close_main_window(self):
        """Closes the main window as its close button does."""
        raise NotImplementedError

    def start_vostrel(self, *args, wait=True, **options):
        """Starts the program and waits for its main window; wait=False when a start-up
        error box has to be answered first, or the program is to end at once."""
        self.vostrel = self.spawn_vostrel(*args, **options)
        if wait:
            self.wait_main_window()
        return self.vostrel

    def run_vostrel_again(self, *args, **options):
        """Starts a second copy from the same folder; returns its exit code."""
        return self.spawn_vostrel(*args, **options).wait(self.TIMEOUT)

    def close_vostrel(self):
        """Closes the main window as its close button does; returns the exit code."""
        self.close_main_window()
        return self.vostrel.wait(self.TIMEOUT)

    # ---- the paste target ----------------------------------------------------------------

    def spawn_target(self):
        """Starts the paste target (not waiting for anything); returns the process."""
        raise NotImplementedError

    def start_target(self):
        """Starts the paste target and gives it the keyboard focus."""
        self.target = self.spawn_target()
        self.target_window = self.desk.wait_window(self.TARGET_CAPTION, self.TIMEOUT)
        self.focus_target()
        return self.target

    def focus_target(self):
        """Gives the target the keyboard focus."""
        self.desk.focus(self.target_window, self.TIMEOUT)

    def press(self, *keys):
        """Presses keys (xdotool names: F2, ctrl+1) in turn, into whatever has the focus."""
        self.desk.key(*keys)

    def press_in_target(self, *keys):
        """Gives the target the focus again (a click on the program's window, or a message
        box, may have taken it), then presses keys."""
        self.focus_target()
        self.press(*keys)

    def target_text(self):
        """What the target holds ("" before it has written anything)."""
        try:
            return self.target_file.read_bytes().decode("utf-8")
        except FileNotFoundError:
            return ""

    def wait_target_text(self, text):
        poll(lambda: self.target_text() == text, self.TIMEOUT,
             what=f"the target to hold {text!r} (it holds {self.target_text()!r})")

    # ---- pictures ------------------------------------------------------------------------

    def screenshot(self, name, rect=None):
        """Keeps a picture of the screen, or of the rectangle (x, y, width, height) of it, as
        SCREENSHOTS/<name>.png, for a person to look at."""
        path = Path(self.SCREENSHOTS) / f"{name}.png"
        path.parent.mkdir(parents=True, exist_ok=True)
        return self.desk.screenshot(path, rect)


class VostrelTestCase(unittest.TestCase):
    """A fresh session per test (make_session gives it), closed however the test ends."""

    def make_session(self, name):
        """A new, unstarted session named `name`."""
        raise NotImplementedError

    def setUp(self):
        self.session = None
        self.new_session()

    def new_session(self, suffix=None):
        """Closes the current session, if any, and starts a fresh one (a new program folder
        and desktop), as for another row of a table of cases."""
        if self.session is not None:
            self.session.close()
        name = f"{type(self).__name__}.{self._testMethodName}" + (f".{suffix}" if suffix else "")
        self.session = self.make_session(name)
        self.addCleanup(self.session.close)
        self.session.start()
        return self.session

