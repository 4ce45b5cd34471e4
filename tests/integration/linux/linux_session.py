"""Runs the real Linux program (build/linux/vostrel) on a private Xvfb display, beside the
tests' own paste target (vostrel_paste_target: a window that records every key and every
paste it receives).

Each test gets a fresh folder with its own copy of the program (so config.ini lies beside
it), its own runtime directory (so the single-instance lock is its own) and its own
display. Paths come from the environment that ctest sets (VOSTREL_BIN, VOSTREL_TEST_BIN,
VOSTREL_TEST_WORK); without it, from the default build tree build/linux.

Session and VostrelTestCase build on common/session.py, which has the verbs that the
Windows program's tests share.
"""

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
from expected import CLIENT_SIZE, MAIN_CAPTION, TRAY_MENU  # noqa: E402,F401
from session import ERROR_CAPTION, UPDATE_QUERY, config_text  # noqa: E402,F401
from xdesktop import poll, stop_process  # noqa: E402,F401

ROOT = HERE.parents[2]
BUILD = ROOT / "build" / "linux"
VOSTREL = Path(os.environ.get("VOSTREL_BIN", BUILD / "vostrel"))
TEST_BIN = Path(os.environ.get("VOSTREL_TEST_BIN", BUILD / "tests" / "integration" / "linux"))
WORK = Path(os.environ.get("VOSTREL_TEST_WORK", BUILD / "tests" / "integration" / "linux" / "work"))
TIMEOUT = 30.0

TARGET_CAPTION = "Vostrel paste target"

NOBODY = pwd.getpwnam("nobody")


class Session(session.Session):
    """One program folder, one display, the program and the target on it."""

    TIMEOUT = TIMEOUT
    SCREENSHOTS = WORK / "screenshots"
    TARGET_CAPTION = TARGET_CAPTION

    def __init__(self, name, other_user=False, installed=None):
        """other_user: the program will run as another user, who must reach its folder:
        then the folder lies in the system's temporary directory (the build tree may sit
        below a folder that only its owner can enter) and goes when the session ends.
        installed: the path of an installed program to run where it is, instead of a
        copy in a folder of the session's own."""
        WORK.mkdir(parents=True, exist_ok=True)
        super().__init__(tempfile.mkdtemp(prefix="vostrel-" + name + "-",
                                          dir=tempfile.gettempdir() if other_user else WORK))
        self.temporary = other_user
        # Open to all, so that the program can also run as another user.
        self.dir.chmod(0o755)
        if installed is None:
            self.app_dir = self.dir / "app"
            self.app_dir.mkdir(mode=0o755)
            self.exe = self.app_dir / "vostrel"
            shutil.copy2(VOSTREL, self.exe)
        else:
            self.exe = Path(installed)
            self.app_dir = self.exe.parent
        self.config = self.app_dir / "config.ini"
        self.runtime = self.dir / "run"
        self.runtime.mkdir(mode=0o700)
        # The target writes what it holds to target.text, every key and paste to target.log.
        self.target_file = self.dir / "target.text"
        self.target_log_file = self.dir / "target.log"
        self.browser_log = self.dir / "browser.log"

    def close(self):
        super().close()
        if self.temporary:
            shutil.rmtree(self.dir, ignore_errors=True)

    # ---- the program -------------------------------------------------------------------

    def program_env(self, **extra):
        """The program's environment: this display, this runtime directory, and a browser
        that only writes down the address it is asked to open."""
        bin_dir = self.dir / "bin"
        if not bin_dir.exists():
            bin_dir.mkdir(mode=0o755)
            opener = bin_dir / "xdg-open"
            opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.browser_log}"\n')
            opener.chmod(0o755)
        env = self.desk.env(XDG_RUNTIME_DIR=str(self.runtime),
                            PATH=f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}")
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "XDG_SESSION_TYPE",
                     "XDG_CONFIG_HOME"):
            env.pop(name, None)
        env.update(extra)
        return env

    def spawn_vostrel(self, *args, user=None, **extra_env):
        """Starts the program (not waiting for anything), as `user` when given; returns
        the process, its stdout and stderr joined in a pipe."""
        command = [self.exe, *args]
        env = self.program_env(**extra_env)
        if user is not None:
            os.chown(self.runtime, user.pw_uid, user.pw_gid)
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                       "--clear-groups", *command]
            env = session.sanitizer_files_for_all(env)
        return self.spawn("vostrel", command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def wait_main_window(self, visible=True):
        if visible:
            self.main_window = self.desk.wait_window(MAIN_CAPTION, self.TIMEOUT)
        else:
            self.desk.wait_no_window(MAIN_CAPTION, self.TIMEOUT)

    def close_main_window(self):
        """Closes the main window as a window manager's close button would."""
        self.desk.close_window(self.main_window)

    def start_vostrel_past_error(self, *args, **extra_env):
        """Starts the program when its start-up save will be refused: answers the error
        box with Return and waits for the main window."""
        self.start_vostrel(*args, wait=False, **extra_env)
        box = self.desk.wait_window(ERROR_CAPTION)
        self.desk.focus(box)
        self.press("Return")
        self.wait_main_window()
        return self.vostrel

    def home_of(self, user, name="home"):
        """A new, empty home folder in the session's folder, owned by the user."""
        home = self.dir / name
        home.mkdir(mode=0o700)
        os.chown(home, user.pw_uid, user.pw_gid)
        return home

    # ---- menus --------------------------------------------------------------------------

    def shown_windows(self):
        """The top-level windows on the screen now. A menu's window may be kept between
        uses: the menu that opens next is a window not in this set."""
        return {w["id"] for w in self.desk.tree() if w["depth"] == 1 and self.desk.is_viewable(w["id"])}

    def new_menu(self, before, at=None, min_height=40):
        """A top-level window on the screen that was not in `before` (shown_windows())
        and is not the main window: a menu. at: only once it is placed there (it may show
        for a moment elsewhere, before it has been moved)."""
        for window in self.desk.tree():
            if (window["id"] not in before and window["depth"] == 1
                    and window["id"] != getattr(self, "main_window", None)
                    and window["height"] > min_height and window["width"] > 40
                    and (at is None or (window["abs_x"], window["abs_y"]) == tuple(at))
                    and self.desk.is_viewable(window["id"])):
                return window
        return None

    def wait_menu(self, before, at=None, min_height=40, what="the menu"):
        where = "" if at is None else f" at {tuple(at)}"
        return poll(lambda: self.new_menu(before, at, min_height), TIMEOUT,
                    what=f"{what}{where} (a new one is at {self.new_menu(before, None, min_height)})")

    def click_menu_item(self, menu, item, items=TRAY_MENU):
        """Clicks an item of an open menu of `items`, each one row of equal height."""
        row = menu["height"] / len(items)
        self.desk.click(menu["abs_x"] + menu["width"] // 2,
                        int(menu["abs_y"] + row * (items.index(item) + 0.5)))

    # ---- the target ----------------------------------------------------------------------

    def spawn_target(self):
        return self.spawn("target", [TEST_BIN / "vostrel_paste_target", self.dir / "target"])

    def target_log(self):
        path = self.target_log_file
        return path.read_text("utf-8").splitlines() if path.exists() else []

    def wait_target_log(self, line, count=1):
        poll(lambda: self.target_log().count(line) >= count, TIMEOUT,
             what=f"{count} x {line!r} in the target's log")

    # ---- the program's window ----------------------------------------------------------

    def control_centre(self, name):
        x, y, _, _ = self.desk.geometry(self.main_window)
        left, top, width, height = expected.window_rect(name)
        return x + left + width // 2, y + top + height // 2

    def click(self, name):
        self.desk.click(*self.control_centre(name))

    def focus_control(self, name):
        """Clicks a field of the program's window, after giving the window the focus."""
        self.desk.focus(self.main_window)
        self.click(name)

    def set_text(self, slot, text):
        """Replaces the text of Edit<slot> by typing (ASCII)."""
        self.focus_control(f"Edit{slot}")
        self.press("ctrl+a", "BackSpace")
        if text:
            self.desk.type_text(text)

    def type_hotkey(self, slot, *keys):
        """Types a combination into HotKey<slot> (xdotool names: F2, ctrl+1)."""
        self.focus_control(f"HotKey{slot}")
        self.press(*keys)

    def save(self):
        """Clicks 保存 and waits until config.ini has been written again."""
        before = self.config.stat().st_mtime_ns if self.config.exists() else None
        self.click("Button_Save")
        poll(lambda: self.config.exists() and self.config.stat().st_mtime_ns != before,
             TIMEOUT, what="config.ini written by 保存")

    def wait_config(self, text):
        poll(lambda: self.config.exists() and self.config.read_bytes() == text.encode("utf-8"),
             TIMEOUT, what=f"config.ini holding {text!r}")


class VostrelTestCase(session.VostrelTestCase):
    """A fresh Session per test, closed however the test ends."""

    other_user = False  # the tests run the program as another user (see Session)

    def make_session(self, name):
        return Session(name, other_user=self.other_user)
