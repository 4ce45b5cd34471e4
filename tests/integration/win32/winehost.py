"""Runs the real vostrel.exe under Wine on a private Xvfb display, beside the tests' own Win32
programs: the paste target (records what arrives) and the inspector (reads and drives the
program's windows from outside).

Paths come from the environment that ctest sets (VOSTREL_EXE, VOSTREL_TEST_BIN,
VOSTREL_TEST_WORK, VOSTREL_WINE), and so do the web hosts the program was built with
(VOSTREL_MAKER_HOST, VOSTREL_TOOLS_HOST); without it, from the default build tree build/win32.

Web addresses that the program asks the shell to open never reach a browser: the prefix
registers the inspector's record-args as the command for http and https, and Session.opened()
reads what it recorded.

Session and VostrelTestCase build on common/session.py, which has the verbs that the
Linux program's tests share.

    python3 winehost.py --fresh-prefix   # (re)creates the Wine prefix the tests start from

Each suite (VOSTREL_WINE_SUITE, set by ctest) works in a copy of that prefix of its own,
with a wineserver of its own, so that the suites can run side by side.
"""

import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "common"))

import expected  # noqa: E402
import session  # noqa: E402
import xdesktop  # noqa: E402
from expected import MAIN_CAPTION, TRAY_MENU  # noqa: E402,F401
from session import ERROR_CAPTION, SECTION, UPDATE_QUERY  # noqa: E402,F401
from xdesktop import poll, stop_process  # noqa: E402,F401


def _control_ids():
    """Each control of the window's description by its ID, as the program pairs them
    (the table VOSTREL_CONTROL_IDS in src/win32/control_ids.h: X(name, id) lines)."""
    header = HERE.parents[2] / "src" / "win32" / "control_ids.h"
    ids = {}
    for line in header.read_text(encoding="utf-8").splitlines():
        match = re.match(r"\s*X\((\w+), (\d+)\)", line)
        if match:
            ids[match.group(1)] = int(match.group(2))
    return ids


CONTROL_IDS = _control_ids()
# IDC_BUTTON1, IDC_HOTKEY1... for the tests to import.
globals().update({"IDC_" + name.upper(): number for name, number in CONTROL_IDS.items()})


def hotkey_id(slot):
    return CONTROL_IDS[f"HotKey{slot}"]


def edit_id(slot):
    return CONTROL_IDS[f"Edit{slot}"]


# Hotkey-entry control words: key code in the low byte, modifiers in the high byte.
HOTKEYF_SHIFT, HOTKEYF_CONTROL, HOTKEYF_ALT = 0x01, 0x02, 0x04
# RegisterHotKey's modifiers.
MOD_ALT, MOD_CONTROL, MOD_SHIFT = 0x1, 0x2, 0x4
VK_F2, VK_F3, VK_F4, VK_F5, VK_F6 = 0x71, 0x72, 0x73, 0x74, 0x75


def _build_dir():
    return HERE.parents[2] / "build" / "win32"


def _setting(name, default):
    value = os.environ.get(name)
    return Path(value) if value else default


def _build_setting(name):
    """A value of the build's configuration: from the environment, else from the default
    build tree's CMake cache."""
    value = os.environ.get(name)
    if value:
        return value
    try:
        lines = (_build_dir() / "CMakeCache.txt").read_text().splitlines()
    except FileNotFoundError:
        return None
    for line in lines:
        key, _, rest = line.partition(":")
        if key == name and "=" in rest:
            return rest.split("=", 1)[1]
    return None


VOSTREL_EXE = _setting("VOSTREL_EXE", _build_dir() / "vostrel.exe")
TEST_BIN = _setting("VOSTREL_TEST_BIN", _build_dir() / "tests/integration/win32/bin")
WORK = _setting("VOSTREL_TEST_WORK", _build_dir() / "tests/integration/win32/work")
WINE = os.environ.get("VOSTREL_WINE") or shutil.which("wine") or "wine"
TARGET_EXE = TEST_BIN / "vostrel_target.exe"
INSPECT_EXE = TEST_BIN / "vostrel_inspect.exe"
# The hosts of the maker's and of the query tools' web sites, as configured for the build.
MAKER_HOST = _build_setting("VOSTREL_MAKER_HOST")
TOOLS_HOST = _build_setting("VOSTREL_TOOLS_HOST")
# The suite that runs: its prefix and its records are its own.
SUITE = os.environ.get("VOSTREL_WINE_SUITE", "")
# Where the shell's command for web addresses records what it was asked to open.
OPENED_LOG = WORK / (f"shell-opened-{SUITE}.jsonl" if SUITE else "shell-opened.jsonl")

# Starting a Wine process takes a second or two on a loaded machine; be generous.
TIMEOUT = 60.0


def winpath(path):
    """The Windows name of a Unix path under Wine's drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def hex_text(text):
    """A text argument for the inspector, safe from any code page on the way."""
    return "hex:" + text.encode("utf-8").hex()


def utf16_file(text):
    """The bytes of a settings file in the encoding the program creates: UTF-16LE with BOM."""
    return b"\xff\xfe" + text.encode("utf-16-le")


def config_text(slots):
    """A settings file's text: five (hotkey value, text) pairs under the section 配置."""
    return session.config_text(slots, newline="\r\n")


def config_entries(slots):
    """The lines that a file written by the program holds for five (value, text) pairs."""
    return config_text(slots).split("\r\n")[:-1]


# ---- the Wine prefix ------------------------------------------------------------------------

FONT_LINKS = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"
CHINESE_FONT = "wqy-microhei.ttc,WenQuanYi Micro Hei"  # Debian's fonts-wqy-microhei
# Wine's ShellExecuteW opens an address with the command of its scheme under HKCR, that is
# HKLM\Software\Classes (Wine 8 passed over a command under HKCU\Software\Classes).
SCHEME_COMMAND = r"HKLM\Software\Classes\{}\shell\open\command"
# The screen's density, as Wine 8 reads it at a process's start (absent: 96 dpi).
DPI_VALUE = (r"HKCU\Control Panel\Desktop", "LogPixels")


class WinePrefix:
    """A Wine prefix: BASE_PREFIX is made once per test run, PREFIX is the running suite's
    copy of it, and copy() makes one for tests that need other system settings. Its
    wineserver is left to end by itself once every process of ours has ended."""

    READY = ".vostrel-ready-2"  # the prefix as create() leaves it, recorder included

    def __init__(self, path, base=None):
        self.path = Path(path)
        self.base = base  # made as a copy of this prefix, with this suite's recorder

    def env(self, display):
        return dict(os.environ, WINEPREFIX=str(self.path), WINEDEBUG="-all",
                    VOSTREL_MAIN_CAPTION=MAIN_CAPTION,
                    WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display,
                    LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def ready(self):
        return (self.path / self.READY).exists()

    def create(self, fresh=False):
        if fresh and self.path.exists():
            shutil.rmtree(self.path)
        if self.ready():
            return
        if self.path.exists():
            shutil.rmtree(self.path)  # a half-made prefix from an interrupted run
        self.path.parent.mkdir(parents=True, exist_ok=True)
        if self.base is not None:
            self.base._copy_to(self.path)
        with xdesktop.Xvfb() as x:
            env = self.env(x.display)
            edits = []
            if self.base is None:
                subprocess.run([str(Path(WINE).with_name("wineboot")), "-i"], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=600, check=True)
                # Menus and message boxes use Wine's Tahoma, which has no Chinese glyphs;
                # link it to the Chinese font, as a Chinese Windows links its UI font to
                # SimSun.
                edits += [(FONT_LINKS, face, "REG_MULTI_SZ", CHINESE_FONT)
                          for face in ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2")]
            # Web addresses go to the recorder instead of a browser.
            recorder = f'"{winpath(INSPECT_EXE)}" record-args "{winpath(OPENED_LOG)}" "%1"'
            edits += [(SCHEME_COMMAND.format(scheme), None, "REG_SZ", recorder)
                      for scheme in ("http", "https")]
            self._reg_add(env, edits)
            self.wait_server_gone(env)
        (self.path / self.READY).write_text("created by wineboot -i\n")

    def _copy_to(self, path):
        """Copies this prefix, made and at rest, to `path` (made anew), without its mark of
        being ready."""
        self.create()
        self.wait_server_gone()
        if path.exists():
            shutil.rmtree(path)
        # cp keeps the prefix's symbolic links (dosdevices) as they are.
        subprocess.run(["cp", "-a", str(self.path), str(path)], check=True,
                       stdin=subprocess.DEVNULL, timeout=600)
        (path / self.READY).unlink()

    @staticmethod
    def _reg_add(env, edits):
        """Sets registry values: (key, value name or None for the default, type, data)."""
        for key, name, kind, data in edits:
            subprocess.run([WINE, "reg", "add", key] + (["/v", name] if name else ["/ve"])
                           + ["/t", kind, "/d", str(data), "/f"], env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=TIMEOUT, check=True)

    def copy(self, path, dpi=None):
        """A copy of this prefix at `path` (made anew), with the screen's density set to
        `dpi` when given; for tests that must not change the shared prefix."""
        copy = WinePrefix(path)
        self._copy_to(copy.path)
        (copy.path / self.READY).write_text(f"a copy of {self.path}\n")
        if dpi is not None:
            with xdesktop.Xvfb() as x:
                env = copy.env(x.display)
                self._reg_add(env, [(*DPI_VALUE, "REG_DWORD", dpi)])
                copy.wait_server_gone(env)
        return copy

    def remove(self):
        self.wait_server_gone()
        shutil.rmtree(self.path, ignore_errors=True)

    def wait_server_gone(self, env=None):
        """Waits until the prefix's wineserver has ended (it ends shortly after the last
        Windows process of the prefix)."""
        env = env or dict(os.environ, WINEPREFIX=str(self.path))
        subprocess.run([str(Path(WINE).with_name("wineserver")), "-w"], env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=TIMEOUT)


BASE_PREFIX = WinePrefix(WORK / "wineprefix")
PREFIX = WinePrefix(WORK / f"wineprefix-{SUITE}", base=BASE_PREFIX) if SUITE else BASE_PREFIX


# ---- errors ----------------------------------------------------------------------------------

class InspectorError(AssertionError):
    pass


# ---- the inspector ---------------------------------------------------------------------------

# Commands that an inspector of their own runs, one that ends after them. A clipboard set
# by a program that stays (with no window of its own) gave Wine's edit controls nothing at
# every other paste; a program that sets it and ends is what the tests mean.
INSPECTED_ALONE = {"set-clipboard"}


class Inspector:
    """One inspector that answers command after command (`serve`) on a desktop of a session:
    a Wine process per look would cost about half a second of the machine, and the tests
    look often."""

    def __init__(self, session, desktop):
        command = [INSPECT_EXE] + (["--desktop", desktop] if desktop else []) + ["serve"]
        # Not one of the session's processes: the session ends it after those, whose close
        # may still ask it (Session.processes_ended).
        self.process = subprocess.Popen(session.command(command), cwd=session.dir, env=session.env(),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.pending = b""

    def running(self):
        return self.process.poll() is None

    def stop(self):
        stop_process(self.process)
        for pipe in (self.process.stdin, self.process.stdout):
            try:
                pipe.close()
            except OSError:  # what was left unwritten to an inspector that had ended
                pass

    def ask(self, args, wait=None):
        """Sends one command; returns its lines of output and its exit code (0 or 1)."""
        request = " ".join([str(wait or 0)] + [str(arg).encode("utf-8").hex() for arg in args])
        try:
            self.process.stdin.write(request.encode("ascii") + b"\n")
            self.process.stdin.flush()
        except OSError as error:
            raise InspectorError(f"inspector {args}: cannot ask it ({error})") from None
        deadline = time.monotonic() + TIMEOUT + (wait or 0)
        lines = []
        while True:
            line = self._line(deadline)
            if line is None:
                raise InspectorError(f"inspector {args}: no answer ({'ended' if not self.running() else 'timed out'}, "
                                     f"output {lines[-4:]!r})")
            if line.startswith("#exit "):
                return lines, int(line[len("#exit "):])
            lines.append(line)

    def _line(self, deadline):
        """The next line of output, or None when none comes before the deadline or the
        inspector ended. Its end is not waited for: a Wine process that starts the
        prefix's services passes its handles on to them, and they keep the pipe open."""
        out = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            running = self.running()  # before the look, so that its last words are read
            ready, _, _ = select.select([out], [], [], 0.2 if running else 0)
            if ready:
                chunk = os.read(out, 65536)
                if not chunk:
                    return None
                self.pending += chunk
            elif not running or time.monotonic() >= deadline:
                return None
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8").strip()


# ---- one test's desktop ----------------------------------------------------------------------

class Session(session.Session):
    """A fresh desktop for one test: an Xvfb display, a copy of vostrel.exe in a folder of
    its own, and the processes started on it under Wine."""

    TIMEOUT = TIMEOUT
    SCREENSHOTS = WORK / "screenshots"
    TARGET_CAPTION = "VostrelTarget"

    def __init__(self, name, tray=False, prefix=None, app_dir="app", shell_desktop=False):
        """app_dir: the program's folder, relative to the session's own. start() copies
        vostrel.exe there unless copy_exe has been set False (the test put one there).
        shell_desktop: the program runs inside Wine's shell desktop (a virtual desktop with
        Wine's taskbar and notification area) instead of on the bare display."""
        super().__init__(WORK / "runs" / name)
        self.name = name
        self.prefix = prefix or PREFIX
        if self.dir.exists():
            shutil.rmtree(self.dir)
        self.app_dir = self.dir / app_dir
        self.app_dir.mkdir(parents=True)
        self.exe = self.app_dir / "vostrel.exe"
        self.copy_exe = True
        self.config = self.app_dir / "config.ini"
        self.target_file = self.dir / "target.txt"
        self.key_file = self.dir / "target-keys.txt"
        self.with_tray = tray
        self.tray_panel = None
        self.with_shell_desktop = shell_desktop
        self.desktop = None  # the desktop the program and the inspector work in, once made
        self.inspectors = {}  # the inspector of each desktop (None: the display's own)
        self.explorer = None

    # ---- lifetime ----

    def start(self):
        for path in ((VOSTREL_EXE,) if self.copy_exe else ()) + (TARGET_EXE, INSPECT_EXE):
            if not path.exists():
                raise FileNotFoundError(f"not built: {path}")
        self.prefix.create()
        self.prefix.wait_server_gone()  # a server of an earlier test still on its old display
        OPENED_LOG.unlink(missing_ok=True)  # what the shell opened for earlier tests
        if self.copy_exe:
            shutil.copy2(VOSTREL_EXE, self.exe)
        super().start()
        # Bring up the prefix's wineserver and desktop with one process alone: two Wine
        # processes started at once on a cold prefix can both try to create the desktop
        # and hang.
        self.inspect("windows", "-")
        if self.with_tray:
            process, self.tray_panel = self.desk.start_tray()
            self.track("trayer", process)
        if self.with_shell_desktop:
            self._start_shell_desktop()
        return self

    def _start_shell_desktop(self):
        """Starts explorer's desktop window with its taskbar, and in it a program that only
        waits: Wine closes a desktop as soon as the last program in it has ended, and the
        tests look at the taskbar after the program has gone (on Windows the shell stays)."""
        width, height = SHELL_DESKTOP_SIZE
        self.desktop = SHELL_DESKTOP
        self.explorer = self.spawn("explorer", [
            "explorer", f"/desktop={self.desktop},{width}x{height}",
            winpath(INSPECT_EXE), "hold-event", "vostrel-shell-keeper", "3600"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(lambda: [w for w in self.taskbar() if w["depth"] == 0 and w["visible"]], TIMEOUT,
             interval=0.2, what="the shell desktop's taskbar", ignore=(InspectorError,))

    def close(self):
        """Keeps a picture of the last screen in the test's folder, then ends the session."""
        if self.closed:
            return
        errors = []
        try:
            if self.desk is not None:
                self.desk.screenshot(self.dir / "last-screen.png")
        except Exception as error:  # noqa: BLE001 - a record only
            errors.append(error)
        super().close()
        if OPENED_LOG.exists():  # kept with the test's other records
            shutil.move(OPENED_LOG, self.dir / OPENED_LOG.name)
        if errors:
            print(f"(cleanup: {errors})", file=sys.stderr)

    def end_process(self, name, process):
        if process is self.vostrel:
            self._close_gracefully()
        if process is self.explorer:
            # The desktop's keeper and whatever else is left in the prefix: every Windows
            # process of the prefix is this session's.
            subprocess.run([str(Path(WINE).with_name("wineserver")), "-k"], env=self.env(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        stop_process(process, timeout=10)

    def processes_ended(self):
        for inspector in self.inspectors.values():
            inspector.stop()
        self.inspectors.clear()
        self.prefix.wait_server_gone(self.env() if self.xvfb is not None else None)

    def _close_gracefully(self):
        try:
            self.inspect("close")
            self.vostrel.wait(10)
        except Exception:  # noqa: BLE001 - stop_process ends it in any case
            pass

    def env(self, **extra):
        return dict(self.prefix.env(self.xvfb.display), **extra)

    def command(self, command):
        return [WINE, *map(str, command)]

    # ---- the program ----

    def spawn_vostrel(self):
        """Starts the copy of vostrel.exe, its output added to vostrel-output.txt. In the
        shell desktop, the inspector starts it there and ends with its exit code."""
        command = [self.exe]
        if self.desktop:
            command = [INSPECT_EXE, "--desktop", self.desktop, "run", winpath(self.exe)]
        with open(self.dir / "vostrel-output.txt", "ab") as log:
            return self.spawn("vostrel", command, stdout=log, stderr=log)

    def wait_main_window(self, visible=True):
        def shown():
            # An inspector that ends with no answer while the program starts (Wine, busy
            # starting the prefix, rarely loses one) is asked again.
            try:
                info = self.inspect("window", wait=5, check=False)
            except InspectorError:
                return None
            return info if info.get("visible") == visible else None
        poll(shown, TIMEOUT, interval=0.2, what=f"the main window (visible={visible})")
        if visible:
            self.main_window = self.desk.wait_window(MAIN_CAPTION, TIMEOUT)

    def close_main_window(self):
        self.inspect("close")

    # ---- the inspector ----

    def inspect(self, *args, wait=None, check=True):
        """Asks the inspector of the session's desktop (started at the first look, and
        again after one that gave no answer); returns its answer, parsed."""
        if args[0] in INSPECTED_ALONE:
            lines, code = self._inspect_alone(args, wait)
        else:
            inspector = self.inspectors.get(self.desktop)
            if inspector is None or not inspector.running():
                inspector = self.inspectors[self.desktop] = Inspector(self, self.desktop)
            try:
                lines, code = inspector.ask(args, wait)
            except InspectorError:
                inspector.stop()
                raise
        try:
            answer = json.loads(lines[-1])
        except (ValueError, IndexError):
            raise InspectorError(f"inspector {args}: no answer (exit {code}, output {lines[-4:]!r})") from None
        if check and code != 0:
            raise InspectorError(f"inspector {args}: {answer.get('error', answer)}")
        return answer

    def _inspect_alone(self, args, wait):
        """One command in an inspector of its own; its lines of output and exit code."""
        command = ([INSPECT_EXE] + (["--wait", str(wait)] if wait else [])
                   + (["--desktop", self.desktop] if self.desktop else []) + list(args))
        # Output through a file, not a pipe: a Wine process that starts the prefix's
        # services passes its handles on to them, and a pipe would stay open after it ended.
        with tempfile.TemporaryFile(dir=self.dir) as out:
            result = subprocess.run(self.command(command), env=self.env(), cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=TIMEOUT + (wait or 0))
            out.seek(0)
            return out.read().decode("utf-8").strip().splitlines(), result.returncode

    def controls(self):
        """The main window's controls by ID."""
        return {c["id"]: c for c in self.inspect("controls")}

    def text(self, control):
        return self.inspect("text", control)["text"]

    def set_text(self, slot, text):
        """Replaces the text of Edit<slot> (WM_SETTEXT)."""
        self.inspect("set-text", edit_id(slot), hex_text(text))

    def hotkey_word(self, slot):
        return self.inspect("hotkey", hotkey_id(slot))["hotkey"]

    def set_hotkey_word(self, slot, word):
        self.inspect("set-hotkey", hotkey_id(slot), word)

    def click(self, control):
        return self.inspect("click", control)["click"]

    def click_on_screen(self, control, activate=True):
        """A left click through the X server in the middle of a control of the main window,
        as a person clicks it, once the window is active as a window manager makes it on
        the click (activate=False: a window manager of the test's own does that); click()
        sends BM_CLICK instead. Returns once the control has the focus (a button keeps it
        after its click)."""
        if activate:
            self.desk.activate(self.main_window)
        origin = self.inspect("window")["client"]
        x, y, width, height = next(c for c in self.inspect("controls") if c["id"] == control)["rect"]
        self.desk.click(origin[0] + x + width // 2, origin[1] + y + height // 2)
        poll(lambda: self.inspect("focus")["focus"] == control, TIMEOUT, interval=0.1,
             what=f"the focus on control {control}")

    def type_hotkey(self, slot, keys, word):
        """Clicks into the hotkey field of `slot` and presses `keys` there (xdotool names),
        as a person sets a hotkey; waits until the field holds `word`."""
        self.click_on_screen(hotkey_id(slot))
        self.press(keys)
        poll(lambda: self.hotkey_word(slot) == word, TIMEOUT, interval=0.1,
             what=f"hotkey field {slot} to hold {word:#x}")

    def hotkey_free(self, modifiers, key):
        """Whether nobody holds the combination: the inspector could register it."""
        return self.inspect("hotkey-free", modifiers, key)["free"]

    def message_box(self, wait=TIMEOUT):
        """The message box "Vostrel", once it is complete: the box exists before its
        buttons are shown. A box whose thread is too busy to answer within the inspector's
        5 s (a program still starting on a loaded machine) is asked again."""
        def complete():
            box = self.inspect("msgbox", wait=1)
            return box if box["buttons"] else None
        return poll(complete, wait, interval=0.2, what="the message box with its buttons",
                    ignore=(InspectorError,))

    def no_message_box(self):
        return "error" in self.inspect("msgbox", check=False)

    def press_ok(self):
        self.inspect("msgbox-ok")
        poll(self.no_message_box, TIMEOUT, interval=0.2, what="the message box to close")

    def clipboard(self):
        return self.inspect("clipboard")

    def _hold(self, what, *args):
        """Starts an inspector that takes hold of something and keeps it; returns the
        process once it holds it. The process ends by itself after the seconds given."""
        process = self.spawn(what + " holder", [INSPECT_EXE, *args],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = process.stdout.readline()
        if b'"held":true' not in line:
            raise InspectorError(f"the {what} holder did not get hold of it: {line!r}")
        return process

    def hold_clipboard(self, seconds):
        """A program that opens the clipboard and keeps it open."""
        return self._hold("clipboard", "hold-clipboard", seconds)

    def hold_file(self, path, seconds):
        """A program that keeps a file open and lets others only read it."""
        return self._hold("file", "hold-file", hex_text(winpath(path)), seconds)

    def hold_event(self, name, seconds):
        """A program that keeps an event object named `name`."""
        return self._hold("event", "hold-event", hex_text(name), seconds)

    def set_readonly(self, path, readonly=True):
        return self.inspect("attrib", hex_text(winpath(path)), "+r" if readonly else "-r")

    # ---- web addresses ----

    def opened(self):
        """What the shell was asked to open since this session started, in order: one dict
        per opening, with the recorder's arguments ("args": the address) and the show
        command it was started with ("show")."""
        try:
            lines = OPENED_LOG.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in lines]

    def wait_opened(self, count):
        """Waits until the shell has opened `count` addresses in all; returns them."""
        return poll(lambda: (lambda got: got if len(got) >= count else None)(self.opened()),
                    TIMEOUT, interval=0.1, what=f"{count} addresses opened by the shell")

    # ---- the tray ----

    def tray_icons(self):
        """The icons docked in the tray (trayer)."""
        return self.desk.tray_icons(self.tray_panel)

    def docked_icon(self):
        """Waits for the program's icon in the tray, checks that it is docked once, and
        returns its centre and its window."""
        icons = poll(self.tray_icons, TIMEOUT, what="an icon docked in the tray")
        if len(icons) != 1:
            raise AssertionError(f"one icon docked in the tray, not {icons}")
        icon = icons[0]
        return icon["abs_x"] + icon["width"] // 2, icon["abs_y"] + icon["height"] // 2, icon

    def wait_no_icon(self):
        poll(lambda: not self.tray_icons(), TIMEOUT, what="the icon to go")

    def open_tray_menu(self, x, y):
        """Right-clicks the icon at (x, y) and waits for the pop-up menu; returns its
        rectangle."""
        self.desk.click(x, y, button=3)
        menus = poll(lambda: self.inspect("menus"), TIMEOUT, what="the tray menu")
        if len(menus) != 1:
            raise AssertionError(f"one menu open, not {menus}")
        return menus[0]["rect"]

    def choose(self, menu, item):
        """Clicks the item captioned `item` (显示 隐藏 退出 关于) of the open tray menu and
        waits for the menu to close."""
        mx, my, mw, mh = menu
        row = TRAY_MENU.index(item)
        self.desk.click(mx + mw // 2, my + (2 * row + 1) * mh // (2 * len(TRAY_MENU)))
        poll(lambda: not self.inspect("menus"), TIMEOUT, what="the menu to close")

    # ---- the shell desktop's taskbar ----

    def taskbar(self):
        """Wine's taskbar in the shell desktop: its window (depth 0) and the windows below
        it (the Start button, one button per window shown in the taskbar, whose control ID
        is that window's handle), as the inspector's `tree` gives them."""
        return self.inspect("tree", "Shell_TrayWnd")

    def taskbar_button(self, hwnd):
        """The visible taskbar button of the window `hwnd`, or None."""
        return next((w for w in self.taskbar()
                     if w["depth"] == 1 and w["id"] == hwnd and w["visible"]), None)

    def notification_area(self):
        """The rectangle of the taskbar right of its buttons, where Wine draws the icons of
        the notification area."""
        bar = self.taskbar()
        top = next(w for w in bar if w["depth"] == 0)
        x, y, width, height = top["rect"]
        left = max([x] + [w["rect"][0] + w["rect"][2] for w in bar
                          if w["depth"] == 1 and w["visible"]])
        return left, y, x + width - left, height

    def notification_icon(self):
        """The centre of the program's icon in the notification area, found by the blue of
        its tile, or None."""
        rect = self.notification_area()
        width, _, data = self.desk.pixels(rect)
        points = [(i // 3 % width, i // 3 // width) for i in range(0, len(data) - 2, 3)
                  if icon_blue(*data[i:i + 3])]
        if len(points) < 30:
            return None
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return rect[0] + (min(xs) + max(xs)) // 2, rect[1] + (min(ys) + max(ys)) // 2

    def wait_notification_icon(self):
        return poll(self.notification_icon, TIMEOUT, interval=0.2,
                    what="the icon in the notification area")

    def wait_no_notification_icon(self):
        poll(lambda: self.notification_icon() is None, TIMEOUT, interval=0.2,
             what="the icon to leave the notification area")

    # ---- settings file ----

    def write_config(self, text):
        self.config.write_bytes(utf16_file(text))

    def config_entries(self):
        """The settings file as UTF-16LE with BOM: the list of its non-empty lines. Fails
        when the file is in another encoding."""
        data = self.config.read_bytes()
        assert data.startswith(b"\xff\xfe"), f"no UTF-16LE byte-order mark: {data[:16]!r}"
        return [line for line in data[2:].decode("utf-16-le").split("\r\n") if line]

    def wait_config(self, entries):
        """Waits until the settings file holds exactly these lines."""
        return poll(lambda: self.config_entries() == entries, TIMEOUT, interval=0.1,
                    what=f"config.ini to hold {entries}", ignore=(OSError, AssertionError,
                                                                   UnicodeDecodeError))

    # ---- the paste target ----

    def spawn_target(self):
        return self.spawn("target", [TARGET_EXE, winpath(self.target_file), "--keys",
                                     winpath(self.key_file)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def focus_target(self):
        """Makes the target the active window with the keyboard focus, as a window manager
        does when the user picks it. (Without a window manager Wine changes its active
        window only on WM_TAKE_FOCUS: after a message box of the program has gone, the X
        focus may be back on the target while Wine keeps the program active.)"""
        self.desk.activate(self.target_window)
        poll(lambda: (self.inspect("windows", "VostrelTarget") or [{}])[0].get("foreground"),
             TIMEOUT, interval=0.1, what="the target in the foreground")

    def keys(self):
        """The key messages that reached the target: (kind, vk, ctrl, alt) tuples."""
        try:
            lines = self.key_file.read_text().splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            parts = line.split()
            if len(parts) == 4:
                out.append((parts[0], int(parts[1], 16), parts[2] == "1", parts[3] == "1"))
        return out

    def wait_keys(self, predicate, what):
        return poll(lambda: predicate(self.keys()), TIMEOUT, interval=0.05, what=what)



# Wine's shell desktop: explorer shows its taskbar in a desktop of this name.
SHELL_DESKTOP = "shell"
SHELL_DESKTOP_SIZE = (1024, 768)


def icon_blue(r, g, b):
    """A pixel of the program icon's blue tile, which nothing else in the notification
    area shows."""
    return b - r > 100 and b - g > 60


def ctrl_v_count(keys):
    """How many V key-downs arrived while Ctrl was down."""
    return sum(1 for kind, vk, ctrl, _ in keys if kind == "down" and vk == 0x56 and ctrl)


class VostrelTestCase(session.VostrelTestCase):
    """A test with a fresh Session; set `tray = True` on a class to have a system tray."""

    tray = False
    shell_desktop = False  # True: the program runs in Wine's shell desktop
    prefix = None  # the shared prefix; a class may give its tests a WinePrefix of their own

    def make_session(self, name):
        return Session(name, tray=self.tray, prefix=self.prefix,
                       shell_desktop=self.shell_desktop)


if __name__ == "__main__":
    if sys.argv[1:] == ["--fresh-prefix"]:
        started = time.monotonic()
        # The suites' copies and the copies made from them belong to the old prefix.
        for old in WORK.glob("wineprefix-*"):
            shutil.rmtree(old)
        BASE_PREFIX.create(fresh=True)
        print(f"Wine prefix {BASE_PREFIX.path} created in {time.monotonic() - started:.1f} s")
    else:
        print(__doc__)
        sys.exit(2)
