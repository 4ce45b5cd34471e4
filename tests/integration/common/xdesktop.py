"""A virtual X desktop for integration tests: Xvfb, windows found by title, key presses and
mouse clicks through XTest (xdotool), screenshots, a system tray, and polling.

Standard library only. Needs the Debian packages xvfb, xdotool, x11-utils (xwininfo),
imagemagick (import), xclip and, for the tray, trayer.

    with Xvfb() as x:
        desk = Desktop(x.display)
        wid = desk.wait_window("Title")
        desk.focus(wid)
        desk.key("ctrl+v")
        poll(lambda: path.exists(), what="the file")

Every wait polls for the state it needs with a generous limit; nothing relies on a fixed
sleep being long enough.
"""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import subprocess
import time

DEFAULT_TIMEOUT = 30.0


class WaitTimeout(AssertionError):
    """A polled state did not come within its limit. An AssertionError, so that a test that
    waits in vain fails rather than errs."""


def poll(probe, timeout=DEFAULT_TIMEOUT, interval=0.05, what=None, ignore=()):
    """Calls probe() until it returns a true value, and returns that value.

    Exceptions of the types in `ignore` count as "not yet". After `timeout` seconds raises
    WaitTimeout naming `what` (a text, or a function that tells it then) and the last value
    or exception seen."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = probe()
        except ignore as error:
            value, last = None, error
        else:
            if value:
                return value
            last = value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out after {timeout:g} s waiting for "
                              f"{(what() if callable(what) else what) or getattr(probe, '__name__', 'a condition')}; "
                              f"last seen: {last!r}")
        time.sleep(interval)


def stop_process(process, timeout=10.0, sig=signal.SIGTERM):
    """Ends one process that we started (by its id): `sig` first, SIGKILL after `timeout`.
    Returns its exit code."""
    if process.poll() is None:
        try:
            process.send_signal(sig)
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


class Xvfb:
    """An Xvfb server on a display number of its own choosing (-displayfd), so that parallel
    runs never collide. Use as a context manager, or call start() and stop()."""

    def __init__(self, width=1280, height=1024, depth=24, extra_args=()):
        self.size = (width, height, depth)
        self.extra_args = list(extra_args)
        self.process = None
        self.display = None

    def start(self, timeout=DEFAULT_TIMEOUT):
        if not shutil.which("Xvfb"):
            raise RuntimeError("Xvfb is not installed (Debian package xvfb)")
        read_end, write_end = os.pipe()
        width, height, depth = self.size
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{width}x{height}x{depth}", "-nolisten", "tcp", *self.extra_args],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise WaitTimeout("Xvfb did not report its display")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError(f"Xvfb ended (exit code {self.process.wait()})")
                number += chunk
            self.display = ":" + number.decode().strip()
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        return self

    def stop(self):
        if self.process is not None:
            stop_process(self.process)
            self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class Desktop:
    """Windows, input and screenshots on one X display."""

    def __init__(self, display):
        self.display = display
        self._xlib = None

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display)
        env.update(extra)
        return env

    def run(self, *args, check=True, timeout=DEFAULT_TIMEOUT):
        """Runs an X client on this display; returns its stdout as text."""
        result = subprocess.run(list(args), env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed ({result.returncode}): "
                               f"{result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    # ---- windows -----------------------------------------------------------------------

    def search(self, title, only_visible=True):
        """Windows whose name is exactly `title` (a regular expression when given as a
        compiled pattern)."""
        pattern = title.pattern if isinstance(title, re.Pattern) else "^" + re.escape(title) + "$"
        args = ["search"] + (["--onlyvisible"] if only_visible else []) + ["--name", pattern]
        out = self.xdotool(*args, check=False)
        return [int(line) for line in out.split()]

    def wait_window(self, title, timeout=DEFAULT_TIMEOUT):
        """The window of that title once it is mapped and viewable."""
        def viewable():
            found = [wid for wid in self.search(title) if self.is_viewable(wid)]
            if len(found) > 1:
                # mutter 48 draws X11 windows' frames in a client of its own, whose frame
                # windows carry the title too: the window manager's client is the one
                # it gave a WM_STATE.
                found = [wid for wid in found if self.has_wm_state(wid)] or found
            return found[0] if found else None
        return poll(viewable, timeout, what=f"a viewable window titled {title!r}")

    def has_wm_state(self, wid):
        return "WM_STATE(WM_STATE)" in self.run("xprop", "-id", str(wid), "WM_STATE", check=False)

    def wait_no_window(self, title, timeout=DEFAULT_TIMEOUT):
        poll(lambda: not any(self.is_viewable(w) for w in self.search(title)), timeout,
             what=f"no viewable window titled {title!r}")

    def window_info(self, wid):
        """xwininfo's fields of one window: map state, absolute position, size."""
        out = self.run("xwininfo", "-id", str(wid), check=False)
        info = {}
        for key, name in (("map_state", "Map State"), ("x", "Absolute upper-left X"),
                          ("y", "Absolute upper-left Y"), ("width", "Width"),
                          ("height", "Height")):
            match = re.search(rf"^\s*{name}:\s*(\S+)", out, re.M)
            if match:
                value = match.group(1)
                info[key] = int(value) if value.lstrip("-").isdigit() else value
        return info

    def is_viewable(self, wid):
        return self.window_info(wid).get("map_state") == "IsViewable"

    def geometry(self, wid):
        """(x, y, width, height) of a window on the screen."""
        info = self.window_info(wid)
        return info["x"], info["y"], info["width"], info["height"]

    def tree(self):
        """Every window below the root, as dicts: id, name (None when unnamed), depth in
        the tree, and geometry relative to its parent plus the absolute position."""
        # A window that goes while xwininfo walks the tree (a menu closing, say) makes it
        # fail with BadWindow or BadDrawable: then the tree is read again.
        for attempt in range(10):
            result = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env(),
                                    capture_output=True, text=True, timeout=DEFAULT_TIMEOUT)
            vanished = "Bad Window" in result.stderr or "Bad Drawable" in result.stderr
            if result.returncode == 0 or not vanished or attempt == 9:
                break
        if result.returncode != 0:
            raise RuntimeError(f"xwininfo -root -tree failed ({result.returncode}): "
                               f"{result.stderr.strip()}")
        out = result.stdout
        windows = []
        line_re = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\))'
                             r'.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')
        for line in out.splitlines():
            match = line_re.match(line)
            if match:
                indent, wid, name, w, h, x, y, ax, ay = match.groups()
                windows.append({"id": int(wid, 16), "name": name, "depth": len(indent) // 3,
                                "width": int(w), "height": int(h), "x": int(x), "y": int(y),
                                "abs_x": int(ax), "abs_y": int(ay)})
        return windows

    def children(self, wid):
        """Direct children of a window, as in tree()."""
        windows = self.tree()
        for index, window in enumerate(windows):
            if window["id"] == wid:
                below = []
                for other in windows[index + 1:]:
                    if other["depth"] <= window["depth"]:
                        break
                    if other["depth"] == window["depth"] + 1:
                        below.append(other)
                return below
        return []

    # ---- input -------------------------------------------------------------------------

    def focus(self, wid, timeout=DEFAULT_TIMEOUT):
        """Gives a window the keyboard focus (there is no window manager to ask) and waits
        until the X server reports it."""
        def focused():
            self.xdotool("windowfocus", "--sync", str(wid), check=False)
            return self.xdotool("getwindowfocus", check=False).strip() == str(wid)
        poll(focused, timeout, interval=0.1, what=f"the focus on window {wid}")

    def key(self, *keys, delay_ms=None):
        """Presses and releases each key (xdotool names: F2, ctrl+v, alt+1) in turn."""
        args = ["key"] + (["--delay", str(delay_ms)] if delay_ms is not None else []) + list(keys)
        self.xdotool(*args)

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def type_text(self, text, delay_ms=12):
        self.xdotool("type", "--delay", str(delay_ms), text)

    def pointer(self):
        """Where the pointer is: (x, y) on the screen."""
        place = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split())
        return int(place["X"]), int(place["Y"])

    def screen_size(self):
        """The screen's width and height."""
        if getattr(self, "_screen_size", None) is None:
            self._screen_size = tuple(int(n) for n in self.xdotool("getdisplaygeometry").split())
        return self._screen_size

    def mouse_move(self, x, y, timeout=DEFAULT_TIMEOUT):
        """Moves the pointer there and waits until it is; a move that did not arrive is
        made again. A place off the screen is its nearest on the screen, as the X server
        takes it. (`mousemove --sync` waits 15 s for a pointer that is there already, and
        then goes on without a word, as it does where the move was lost.)"""
        width, height = self.screen_size()
        x, y = min(max(x, 0), width - 1), min(max(y, 0), height - 1)

        def there():
            if self.pointer() == (x, y):
                return True
            self.xdotool("mousemove", str(x), str(y))
            return self.pointer() == (x, y)
        poll(there, timeout, interval=0.1, what=lambda: f"the pointer at {(x, y)} (it is at {self.pointer()})")

    def click(self, x, y, button=1, repeat=1, delay_ms=80):
        self.mouse_move(x, y)
        self.xdotool("click", "--repeat", str(repeat), "--delay", str(delay_ms), str(button))

    def close_window(self, wid):
        """Asks a window to close as a window manager's close button would: the
        WM_PROTOCOLS / WM_DELETE_WINDOW client message."""
        self._send_protocol(wid, "WM_DELETE_WINDOW")

    def activate(self, wid, timeout=DEFAULT_TIMEOUT):
        """Activates a window as a window manager does when the user picks it: the
        WM_PROTOCOLS / WM_TAKE_FOCUS client message (clients such as Wine make themselves
        active on it, and only on it), then the X focus."""
        self._send_protocol(wid, "WM_TAKE_FOCUS")
        self.focus(wid, timeout)

    def _send_protocol(self, wid, protocol):
        xlib = self._x11()
        dpy = xlib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            event = _XClientMessageEvent(type=33, window=wid, format=32,  # ClientMessage
                                         message_type=xlib.XInternAtom(dpy, b"WM_PROTOCOLS",
                                                                       False))
            event.data[0] = xlib.XInternAtom(dpy, protocol.encode(), False)
            event.data[1] = 0  # CurrentTime
            xlib.XSendEvent(dpy, wid, False, 0, ctypes.byref(event))
            xlib.XSync(dpy, False)
        finally:
            xlib.XCloseDisplay(dpy)

    def _x11(self):
        if self._xlib is None:
            xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            xlib.XOpenDisplay.restype = ctypes.c_void_p
            xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            xlib.XInternAtom.restype = ctypes.c_ulong
            xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
            xlib.XFlush.argtypes = [ctypes.c_void_p]
            xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
            xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_ulong]
            xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            xlib.XGetSelectionOwner.restype = ctypes.c_ulong
            xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            self._xlib = xlib
        return self._xlib

    # ---- clipboard and pictures ----------------------------------------------------------

    def clipboard_text(self, selection="clipboard"):
        """The selection as UTF-8 text, or None when nobody owns it."""
        result = subprocess.run(["xclip", "-o", "-selection", selection, "-t", "UTF8_STRING"],
                                env=self.env(), capture_output=True, timeout=DEFAULT_TIMEOUT)
        return result.stdout.decode("utf-8") if result.returncode == 0 else None

    def screenshot(self, path, rect=None):
        """Saves the screen, or the rectangle (x, y, width, height) of it, as an image file
        (the format follows the file name's extension)."""
        args = ["import", "-window", "root"]
        if rect is not None:
            x, y, w, h = rect
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        self.run(*args, str(path))
        return path

    def pixels(self, rect):
        """The RGB pixels of a rectangle of the screen: (width, height, bytes)."""
        x, y, w, h = rect
        data = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                               "+repage", "-depth", "8", "rgb:-"],
                              env=self.env(), capture_output=True, check=True,
                              timeout=DEFAULT_TIMEOUT).stdout
        return w, h, data

    def distinct_colours(self, rect):
        """How many different colours a rectangle of the screen shows (1 = blank)."""
        _, _, data = self.pixels(rect)
        return len({data[i:i + 3] for i in range(0, len(data) - 2, 3)})

    # ---- window manager --------------------------------------------------------------------

    def start_window_manager(self, config_dir):
        """Starts openbox, a real window manager (frames, iconify, focus), with its default
        settings; returns the process once it manages the screen (it owns WM_S0). Stop
        it with stop_process(). config_dir: its configuration home (left empty)."""
        process = subprocess.Popen(["openbox"], env=self.env(XDG_CONFIG_HOME=str(config_dir)),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            poll(lambda: self.selection_owner("WM_S0"), what="the window manager")
        except BaseException:
            stop_process(process)
            raise
        return process

    def client_list(self):
        """The windows that the window manager lists (_NET_CLIENT_LIST): a taskbar's source."""
        out = self.run("xprop", "-root", "_NET_CLIENT_LIST", check=False)
        return [int(word, 16) for word in out.split("#", 1)[-1].replace(",", " ").split()
                if word.startswith("0x")]

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the frame the window manager put around a window
        (_NET_FRAME_EXTENTS), or None."""
        out = self.run("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS", check=False)
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in match.groups()) if match else None

    def wm_state(self, wid):
        """The ICCCM state the window manager gives a window: "Normal", "Iconic",
        "Withdrawn", or None when it has none."""
        out = self.run("xprop", "-id", str(wid), "WM_STATE", check=False)
        match = re.search(r"window state:\s*(\w+)", out)
        return match.group(1) if match else None

    def net_wm_state(self, wid):
        """The EWMH states of a window (_NET_WM_STATE_HIDDEN, _NET_WM_STATE_SKIP_TASKBAR...)."""
        out = self.run("xprop", "-id", str(wid), "_NET_WM_STATE", check=False)
        _, _, atoms = out.partition("=")
        return [atom.strip() for atom in atoms.split(",") if atom.strip()]

    # ---- system tray ---------------------------------------------------------------------

    def start_tray(self, width=200, height=32, align="left"):
        """Starts trayer, an XEmbed system tray, at the top of the screen (on the left by
        default, so that a menu opened at an icon has room to its right); returns the
        process and trayer's "panel" window. Stop the process with stop_process()."""
        process = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", align, "--widthtype", "pixel",
             "--width", str(width), "--heighttype", "pixel", "--height", str(height),
             "--SetDockType", "true", "--transparent", "false"],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            panel = self.wait_window("panel")
            # The tray answers for the selection _NET_SYSTEM_TRAY_S0 once it can dock icons.
            poll(lambda: self.selection_owner("_NET_SYSTEM_TRAY_S0"), what="the tray manager")
        except BaseException:
            stop_process(process)
            raise
        return process, panel

    def tray_icons(self, panel):
        """The icon windows docked in the tray and shown there: every viewable window below
        the panel that has a size of its own, deepest first (the icon's own window, not its
        frame). An icon the tray has taken but not yet mapped takes no click."""
        windows = self.tree()
        for index, window in enumerate(windows):
            if window["id"] == panel:
                below = []
                for other in windows[index + 1:]:
                    if other["depth"] <= window["depth"]:
                        break
                    below.append(other)
                leaves = [w for i, w in enumerate(below)
                          if i + 1 == len(below) or below[i + 1]["depth"] <= w["depth"]]
                return [w for w in leaves
                        if w["width"] > 1 and w["height"] > 1 and self.is_viewable(w["id"])]
        return []

    def selection_owner(self, name):
        """The window that owns an X selection (CLIPBOARD, _NET_SYSTEM_TRAY_S0), or 0."""
        xlib = self._x11()
        dpy = xlib.XOpenDisplay(self.display.encode())
        if not dpy:
            return 0
        try:
            return xlib.XGetSelectionOwner(dpy, xlib.XInternAtom(dpy, name.encode(), False))
        finally:
            xlib.XCloseDisplay(dpy)


class XTestKeys:
    """Presses keys through XTest on one display, without starting a process per key (for
    the benchmarks, which time presses). repeat=False turns the display's key repeat off:
    a key held longer than the repeat delay would repeat, and each repeat is another press
    of a hotkey."""

    def __init__(self, display, repeat=True):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        if not repeat:
            self.x11.XAutoRepeatOff(self.dpy)
            self.x11.XFlush(self.dpy)

    def keycode(self, name):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        if not code:
            raise RuntimeError(f"no key code for {name}")
        return code

    def down(self, keys):
        """Presses keys in order."""
        for name in keys:
            self.xtst.XTestFakeKeyEvent(self.dpy, self.keycode(name), True, 0)
        self.x11.XFlush(self.dpy)

    def up(self, keys):
        """Lets go of keys in reverse order."""
        for name in reversed(keys):
            self.xtst.XTestFakeKeyEvent(self.dpy, self.keycode(name), False, 0)
        self.x11.XFlush(self.dpy)

    def tap(self, key):
        """Presses and releases one key; returns the time of the press in ns."""
        code = self.keycode(key)
        pressed = time.time_ns()
        self.xtst.XTestFakeKeyEvent(self.dpy, code, True, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, False, 0)
        self.x11.XFlush(self.dpy)
        return pressed

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 24)]  # XEvent is a union of 24 longs; keep room
