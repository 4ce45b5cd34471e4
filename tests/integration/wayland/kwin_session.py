"""A headless KWin session (5.27 on Debian 12, 6.3 on Debian 13) for the Linux program's tests: kwin_wayland --virtual
--xwayland on a private session bus, run by an ordinary user (KWin's session runs as
the user it serves; ctest runs as root), with Xwayland for X11 clients.

Debian's /usr/bin/kwin_wayland carries a file capability (cap_sys_resource) that an
unprivileged container refuses to exec; a copy without it runs, and KWin does not need
the capability (it only raises its scheduling priority with it).

KWin's own shortcut service (kglobalaccel) runs inside KWin. KWin offers its fake input
protocol only to a program whose desktop entry grants it (X-KDE-Wayland-Interfaces),
found by the executable's absolute path: the tests' key presser (vostrel_kwin_keys) gets
an entry of its own, and the program one only where a test grants it.

    s = KwinSession("name", program_entry=path).start()
    s.write_config(...); s.start_vostrel()
    s.press("F2")                    # through the presser's fake input
    s.close()
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from wayland_session import (HERE, ROOT, TEST_BIN, TIMEOUT, WaylandSession, clean_env, end_group,
                             make_x11_socket_folder, poll)
import expected  # noqa: E402 (the folders of these are on the path once wayland_session is imported)
import xdesktop  # noqa: E402
from session import config_text  # noqa: E402,F401

KWIN_KEYS = TEST_BIN.parent / "wayland" / "vostrel_kwin_keys"
KWIN = Path(os.environ.get("VOSTREL_KWIN", "/usr/bin/kwin_wayland"))
PACKAGED_ENTRY = ROOT / "packaging" / "vostrel.desktop"
INSTALLED = "/usr/bin/vostrel"  # where the package puts the program
TARGET_CAPTION = "Vostrel paste target"
NATIVE_CAPTION = "Vostrel native target"
FAKE_INPUT = "org_kde_kwin_fake_input"
KEYSTATE = "org_kde_kwin_keystate"

# evdev key codes of the keys the tests press.
KEYS = {"ctrl": 29, "shift": 42, "alt": 56, "Return": 28, "a": 30, "q": 16, "v": 47, "1": 2, "2": 3,
        **{f"F{n}": 58 + n for n in range(1, 11)}}


def desktop_entry(name, exe, grants=(FAKE_INPUT,)):
    """A user-level desktop entry for an executable, granting it the interfaces given."""
    lines = ["[Desktop Entry]", "Type=Application", f"Name={name}", f"Exec={exe}", "NoDisplay=true"]
    if grants:
        lines.append(f"X-KDE-Wayland-Interfaces={','.join(grants)}")
    return "\n".join(lines) + "\n"


class UserDesktop(xdesktop.Desktop):
    """The session's Xwayland display, whose X clients must run as the session's user
    (Xwayland admits that user only)."""

    def __init__(self, session):
        super().__init__(session.x_display)
        self.session = session

    def env(self, **extra):
        return self.session.env(**extra)

    def run(self, *args, check=True, timeout=xdesktop.DEFAULT_TIMEOUT):
        result = subprocess.run(self.session.as_user(list(args)), env=self.env(), capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def _send_protocol(self, wid, protocol):
        # The same client message, sent by the session's user.
        code = (f"import sys; sys.path.insert(0, {str(self.session.bin)!r}); import xdesktop; "
                f"xdesktop.Desktop({self.display!r})._send_protocol({wid}, {protocol!r})")
        self.run(sys.executable, "-c", code)

    def focus(self, wid, timeout=xdesktop.DEFAULT_TIMEOUT):
        """Activates (and raises) the window through KWin, the window manager, and waits for
        the focus."""
        def focused():
            self.xdotool("windowactivate", str(wid), check=False)
            self.xdotool("windowraise", str(wid), check=False)
            return self.xdotool("getwindowfocus", check=False).strip() == str(wid)
        poll(focused, timeout, interval=0.2, what=f"the focus on window {wid}")


class KwinSession(WaylandSession):
    TIMEOUT = TIMEOUT

    def __init__(self, name, program_entry=None):
        """program_entry: the path that the program's desktop entry grants fake input to
        (True: the program's own; "packaged": the package's entry, for this copy), written
        before KWin starts; None: no entry."""
        super().__init__(name)
        self.bin = self._user_dir("bin", 0o755)
        self.keys = self.bin / "vostrel_kwin_keys"
        shutil.copy(KWIN_KEYS, self.keys)
        self.target_bin = self.bin / "vostrel_paste_target"
        shutil.copy(TEST_BIN / "vostrel_paste_target", self.target_bin)
        shutil.copy(Path(xdesktop.__file__), self.bin / "xdesktop.py")
        shutil.copy(HERE / "gtk_target.py", self.bin / "gtk_target.py")
        # Without the file capability of the original (shutil.copy copies no attributes).
        self.kwin = self.bin / "kwin_wayland"
        shutil.copy(KWIN, self.kwin)
        # KWin 6 drops a key-up that a fake input device sends for a key another keyboard
        # pressed; there the program's paste waits until the user lets go of Shift and Alt.
        version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"], capture_output=True,
                                 text=True, check=True).stdout
        self.paste_waits_for_release = int(version.split(":")[-1].split(".")[0]) >= 6
        # The runtime folder is the session's own: the socket's name needs nothing unique.
        self.socket = "wayland-vostrel"
        self.applications = self.home / ".local" / "share" / "applications"
        self.out = self._user_dir("out", 0o755)
        self.kwin_process = None
        self.kwin_log = None
        self.vostrel_log = self.out / "vostrel.log"
        self.session_env = {}
        self.x_display = None
        self.desk = None
        # No screen locker: a slow run must not find the screen locked after KWin's idle time.
        self.write_user_file(self.home / ".config" / "kscreenlockerrc", "[Daemon]\nAutolock=false\nLockOnResume=false\n")
        if program_entry == "packaged":
            # The package's own entry, its Exec moved from the installed path to this copy.
            text = PACKAGED_ENTRY.read_text("utf-8")
            if f"\nExec={INSTALLED}\n" not in text:
                raise AssertionError(f"the package's desktop entry does not start {INSTALLED}")
            self.write_user_file(self.applications / "vostrel.desktop",
                                 text.replace(f"\nExec={INSTALLED}\n", f"\nExec={self.exe}\n"))
        elif program_entry is not None:
            self.write_user_file(self.applications / "vostrel.desktop",
                                 desktop_entry("Vostrel", self.exe if program_entry is True else program_entry,
                                               grants=(FAKE_INPUT, KEYSTATE)))

    def _user_dir(self, name, mode):
        path = self.dir / name
        path.mkdir(mode=mode, parents=True)
        path.chmod(mode)
        os.chown(path, self.user.pw_uid, self.user.pw_gid)
        return path

    def _own(self, path):
        """Gives a file or folder the tests made, and the folders down to it from home, to the
        session's user."""
        path = Path(path)
        for part in [path, *path.parents]:
            if part == self.dir or self.dir not in part.parents:
                break
            os.chown(part, self.user.pw_uid, self.user.pw_gid)

    def write_user_file(self, path, text):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, "utf-8")
        self._own(path)

    # ---- lifetime ------------------------------------------------------------------------

    def base_env(self):
        return clean_env(self.user, self.home, self.runtime, PATH="/usr/bin:/bin",
                         XDG_CONFIG_HOME=self.home / ".config",
                         XDG_DATA_HOME=self.home / ".local" / "share")

    def env(self, **extra):
        """The environment of a client of the session."""
        env = self.base_env()
        env.update(self.session_env)
        env["WAYLAND_DISPLAY"] = self.socket
        env.update(extra)
        return env

    def index_desktop_entries(self):
        """KWin 6 finds a client's desktop entry through KDE's service cache, which indexes
        entries only through a menu file: a Plasma session ships one, a bare system does
        not. Gives the user one and builds the cache (KWin 5.27 reads the entries itself)."""
        if shutil.which("kbuildsycoca6") is None:
            return
        menu = self.home / ".config" / "menus" / "applications.menu"
        if not menu.exists():
            self.write_user_file(menu, '<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN" '
                                       '"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd">\n'
                                       "<Menu><Name>Applications</Name><DefaultAppDirs/>"
                                       "<Include><All/></Include></Menu>\n")
        subprocess.run(self.as_user(["kbuildsycoca6", "--noincremental"]), env=self.env(), cwd=self.dir,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT, check=True)

    def start(self):
        make_x11_socket_folder()
        self.index_desktop_entries()
        # KWin starts this once Wayland and Xwayland serve, with the session's environment.
        envfile = self.out / "session.env"
        reporter = self.bin / "report-env"
        reporter.write_text(f"#!/bin/sh\nenv -0 > {envfile}.part && mv {envfile}.part {envfile}\n")
        reporter.chmod(0o755)
        env = self.base_env()
        env["QT_LOGGING_RULES"] = "kwin_*.debug=false"
        self.kwin_log = open(self.out / "kwin.log", "wb")
        self.kwin_process = subprocess.Popen(
            self.as_user(["dbus-run-session", "--", self.kwin, "--virtual", "--xwayland",
                          "--width", "1280", "--height", "1024", "--socket", self.socket, reporter]),
            env=env, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=self.kwin_log,
            stderr=subprocess.STDOUT, start_new_session=True)

        def reported():
            if self.kwin_process.poll() is not None:
                raise RuntimeError(f"KWin ended ({self.kwin_process.returncode}): "
                                   f"{(self.out / 'kwin.log').read_text(errors='replace')[-2000:]}")
            return envfile.exists()
        poll(reported, TIMEOUT, what="KWin's session to start")
        pairs = [item.split("=", 1) for item in envfile.read_text().split("\0") if "=" in item]
        reported_env = dict(pairs)
        for name in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"):
            if name in reported_env:
                self.session_env[name] = reported_env[name]
        self.x_display = self.session_env["DISPLAY"]
        self.desk = UserDesktop(self)
        # The presser's grant, after the program's (if any): once KWin has read the one, it
        # has read the other.
        self.write_user_file(self.applications / "vostrel-test-keys.desktop",
                             desktop_entry("Vostrel test keys", self.keys))
        self.index_desktop_entries()
        poll(lambda: FAKE_INPUT in self.globals(self.keys), TIMEOUT,
             what="KWin to grant the key presser its fake input")
        return self

    def processes_ended(self):
        if self.kwin_process is not None:
            end_group(self.kwin_process)
        if self.kwin_log is not None:
            self.kwin_log.close()

    # ---- processes -------------------------------------------------------------------------

    def globals(self, exe):
        """The globals KWin advertises to that copy of the key presser."""
        out = self.run([exe, "globals"], check=False)
        return {line.split()[0] for line in out.splitlines() if line.strip()}

    # ---- the program -------------------------------------------------------------------------

    def start_vostrel(self, *args):
        """Starts the program (with args, such as --verbose) and waits for its main window
        and its choice of mechanisms."""
        self.vostrel_log.unlink(missing_ok=True)
        self.vostrel = self.spawn("vostrel", [self.exe, *args], env=self.env(VOSTREL_SHOW_MECHANISMS="1", XDG_CURRENT_DESKTOP="KDE",
                                                                      XDG_SESSION_TYPE="wayland"),
                                  log=self.vostrel_log)
        self.main_window = self.desk.wait_window(expected.MAIN_CAPTION, TIMEOUT)
        return self.mechanisms()

    def mechanisms(self):
        """The program's line naming its mechanisms ("hotkeys ..., clipboard ..., paste keys ..., focus ...")."""
        def line():
            for text in self.vostrel_log.read_text("utf-8", errors="replace").splitlines():
                if text.startswith("vostrel: hotkeys "):
                    return text[len("vostrel: "):]
            return None
        return poll(line, TIMEOUT, what="the program's mechanisms on its stderr")

    def close_vostrel(self):
        """Closes the main window as KWin's close button does; returns the exit code."""
        self.desk.close_window(self.main_window)
        return self.vostrel.wait(TIMEOUT)

    # ---- the program's window (an X11 window through Xwayland) -----------------------------

    def control_centre(self, name):
        x, y, _, _ = self.desk.geometry(self.main_window)
        left, top, width, height = expected.window_rect(name)
        return x + left + width // 2, y + top + height // 2

    def click(self, name):
        self.desk.focus(self.main_window)
        self.desk.click(*self.control_centre(name))

    def type_hotkey(self, slot, *keys):
        """Types a combination into HotKey<slot> (xdotool names), inside Xwayland."""
        self.click(f"HotKey{slot}")
        self.desk.key(*keys)

    # ---- keys ----------------------------------------------------------------------------------

    def press(self, combination):
        """Presses a combination ("ctrl+shift+F3") through the presser: the modifiers down,
        the key down and up, the modifiers up, after a short lead."""
        names = combination.split("+")
        codes = [KEYS[name] for name in names]
        steps = ["w100"] + [f"+{code}" for code in codes] + [f"-{code}" for code in reversed(codes)] + ["w100"]
        self.run([self.keys, *steps])

    def hold(self, modifiers, key):
        """Presses a hotkey and keeps its modifiers ("ctrl+shift") down, as a user does,
        until release(); returns the presser's process."""
        self.held = [KEYS[name] for name in modifiers.split("+")]
        self.hold_marker = self.out / "release"
        self.hold_marker.unlink(missing_ok=True)
        steps = ["w100"] + [f"+{code}" for code in self.held] + [f"+{KEYS[key]}", f"-{KEYS[key]}",
                 f"e{self.hold_marker}"] + [f"-{code}" for code in reversed(self.held)]
        return self.spawn("presser", [self.keys, *steps])

    def release(self, process):
        """Lets go of the modifiers that hold() keeps down."""
        self.hold_marker.write_text("")
        return process.wait(TIMEOUT)

    def hold_for_paste(self, modifiers, key, text, arrived):
        """Presses a hotkey whose modifiers the user keeps down, waits with arrived() for
        its paste of text and lets go; returns the presser's exit code. On KWin 5 the
        paste comes while the modifiers are held. On KWin 6 it waits for the user: once
        the clipboard holds the text, the modifiers come up, and then the paste comes."""
        presser = self.hold(modifiers, key)
        if self.paste_waits_for_release:
            poll(lambda: self.clipboard_text() == text, TIMEOUT,
                 what=f"the clipboard to hold {text!r} (it holds {self.clipboard_text()!r})")
            code = self.release(presser)
            arrived()
            return code
        arrived()
        return self.release(presser)

    def clipboard_text(self):
        """The Wayland clipboard's text, read through the data control protocol."""
        return self.run(["wl-paste", "--no-newline"], check=False)

    # ---- kglobalaccel --------------------------------------------------------------------------

    def kglobalaccel(self, method, *args):
        """Calls the shortcut service with dbus-send; returns its printed reply."""
        return self.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.kglobalaccel",
                         "/kglobalaccel", f"org.kde.KGlobalAccel.{method}", *args])

    @staticmethod
    def action_id(action, slot):
        return f"array:string:vostrel,{action},Vostrel,Slot {slot}"

    def shortcut(self, action, slot):
        """The Qt key codes the service holds for one of the program's actions."""
        out = self.kglobalaccel("shortcut", self.action_id(action, slot))
        return [int(word) for line in out.splitlines() if line.strip().startswith("int32")
                for word in line.split()[1:2]]

    def component_active(self):
        """Whether any of the program's actions is active in the service."""
        out = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.kglobalaccel",
                        "/component/vostrel", "org.kde.kglobalaccel.Component.isActive"])
        return "boolean true" in out

    def set_foreign_shortcut(self, action, slot, qt_key):
        """Gives an action another key as System Settings does."""
        self.kglobalaccel("setForeignShortcut", self.action_id(action, slot), f"array:int32:{qt_key}")

    # ---- paste targets -------------------------------------------------------------------------

    def start_x_target(self):
        """The X11 paste target (through Xwayland), with the focus; returns its file prefix."""
        prefix = self.out / "target"
        self.spawn("x target", [self.target_bin, prefix, TARGET_CAPTION])
        self.target_window = self.desk.wait_window(TARGET_CAPTION, TIMEOUT)
        self.desk.focus(self.target_window)
        return prefix

    def start_native_target(self):
        """A GTK 3 text field on Wayland's own protocol (gtk_target.py), which KWin gives the
        focus as it opens. It writes its text on a change only: "a" is typed until it shows
        (a key sent before the window has the focus is lost); returns what it then holds."""
        self.native_file = self.out / "native.text"
        self.spawn("native target", ["/usr/bin/python3", self.bin / "gtk_target.py", NATIVE_CAPTION, self.native_file],
                   env=self.env(GDK_BACKEND="wayland"))

        def typed():
            if not self.native_file.exists():
                self.press("a")
                return None
            return self.native_text()
        return poll(typed, TIMEOUT, interval=0.5, what="the GTK field to take a typed key")

    def native_text(self):
        return self.native_file.read_text("utf-8") if self.native_file.exists() else ""

    def wait_native(self, text):
        poll(lambda: self.native_text() == text, TIMEOUT,
             what=f"the GTK field to hold {text!r} (it holds {self.native_text()!r})")

    def x_target_text(self):
        path = self.out / "target.text"
        return path.read_bytes().decode("utf-8") if path.exists() else ""

    def x_target_log(self):
        path = self.out / "target.log"
        return path.read_text("utf-8").splitlines() if path.exists() else []

    def wait_x_target(self, text):
        poll(lambda: self.x_target_text() == text, TIMEOUT,
             what=f"the target to hold {text!r} (it holds {self.x_target_text()!r})")
