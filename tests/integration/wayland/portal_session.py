"""A GNOME-like Wayland session for the portal mechanisms: mutter (43 or 48) headless with
Xwayland, on a private session bus, with the real xdg-desktop-portal and a backend of the
tests' own (portal_backend.py) behind it. mutter offers neither a protocol for global
hotkeys nor one for key injection, so the program chooses the GlobalShortcuts portal for
its hotkeys and the RemoteDesktop portal for its paste keystroke by itself.

    s = PortalSession("name").start()
    s.start_vostrel()            # waits for the main window on Xwayland
    s.backend_calls("BindShortcuts")
    s.activate("vostrel-hotkey-49152")
    s.decide(0)                  # the user allows the RemoteDesktop session

The session's processes run as root: mutter, unlike sway, does not refuse it.
"""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
from pathlib import Path

from wayland_session import (HERE, SYSTEM_PYTHON, active_x_window, clean_env, make_x11_socket_folder,
                             parent_of, poll, xwayland_command_line)
import linux_session  # noqa: E402 (its folder is on the path once wayland_session is imported)
import xdesktop  # noqa: E402

BACKEND_NAME = "org.freedesktop.impl.portal.VostrelTest"
PORTAL = "org.freedesktop.portal.Desktop"
TIMEOUT = linux_session.TIMEOUT


class XwaylandDesktop(xdesktop.Desktop):
    """The X display of mutter's Xwayland, which wants its authority file."""

    def __init__(self, display, authority):
        super().__init__(display)
        self.authority = authority

    def env(self, **extra):
        return super().env(XAUTHORITY=self.authority, **extra)

    def _send_protocol(self, wid, protocol):
        # Xlib in this process reads the authority file's name from the environment.
        before = os.environ.get("XAUTHORITY")
        os.environ["XAUTHORITY"] = self.authority
        try:
            super()._send_protocol(wid, protocol)
        finally:
            if before is None:
                del os.environ["XAUTHORITY"]
            else:
                os.environ["XAUTHORITY"] = before


class PortalSession(linux_session.Session):
    WAYLAND_DISPLAY = "vostrel-wayland"

    def __init__(self, name):
        super().__init__(name)
        self.bus_address = None
        self.backend_log = self.dir / "backend.log"
        self.portal_dir = self.dir / "portals"
        self.home = self.dir / "home"
        self.state_home = self.dir / "state"
        self.program_log = self.dir / "vostrel.log"
        self.mutter = None
        self.logs = []  # the processes' output files, closed with the session
        # A Wayland socket's path must fit in 108 bytes: the runtime folder is a short
        # one in /tmp instead of the session's own.
        self.runtime.rmdir()
        self.runtime = Path(tempfile.mkdtemp(prefix="vostrel-run-"))
        self.runtime.chmod(0o700)

    def close(self):
        try:
            super().close()
        finally:
            for log in self.logs:
                log.close()
            shutil.rmtree(self.runtime, ignore_errors=True)

    # ---- the session -------------------------------------------------------------------

    def base_env(self, **extra):
        env = clean_env(pwd.getpwuid(os.getuid()), self.home, self.runtime, XDG_CURRENT_DESKTOP="test",
                        XDG_DESKTOP_PORTAL_DIR=self.portal_dir, XDG_STATE_HOME=self.state_home,
                        GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1")
        if self.bus_address is not None:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.update(extra)
        return env

    def start(self):
        try:
            return self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        make_x11_socket_folder()
        self.home.mkdir(mode=0o700)
        self.portal_dir.mkdir()
        (self.portal_dir / "vostrel-test.portal").write_text(
            "[portal]\n"
            f"DBusName={BACKEND_NAME}\n"
            "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;"
            "org.freedesktop.impl.portal.RemoteDesktop;\n"
            "UseIn=test\n")

        # A bus that starts nothing on demand but the portal's permission store: no
        # document portal (a FUSE mount) and no desktop's services beside the test's.
        services = self.dir / "services"
        services.mkdir()
        shutil.copy("/usr/share/dbus-1/services/org.freedesktop.impl.portal.PermissionStore.service",
                    services)
        bus_config = self.dir / "bus.conf"
        bus_config.write_text(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth>"
            f"<servicedir>{services}</servicedir>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={bus_config}", "--nofork",
                                "--print-address=1"],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                               stderr=self.log_file("dbus"),
                               env=self.base_env(), text=True)
        self.track("dbus-daemon", bus)
        self.bus_address = bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("the private session bus did not start")

        # The backend before the portal: the portal looks for its backends as it starts.
        self.spawn("backend", [SYSTEM_PYTHON, HERE / "portal_backend.py", BACKEND_NAME,
                               self.backend_log], env=self.base_env(),
                   stdout=self.log_file("backend-output"), stderr=subprocess.STDOUT)
        self.wait_bus_name(BACKEND_NAME)
        self.start_portal()

        self.mutter = self.spawn(
            "mutter", ["mutter", "--headless", "--wayland", "--virtual-monitor", "1280x800",
                       "--wayland-display", self.WAYLAND_DISPLAY],
            env=self.base_env(), stdout=self.log_file("mutter"), stderr=subprocess.STDOUT)
        display, authority = poll(self.xwayland, TIMEOUT, interval=0.1,
                                  what="mutter's Xwayland and Wayland socket")
        self.desk = XwaylandDesktop(display, authority)
        poll(lambda: self.desk.run("xdpyinfo", check=False).startswith("name of display"),
             TIMEOUT, what=f"Xwayland answering on {display}")
        return self

    def start_portal(self, log_mode="w"):
        self.spawn("portal", ["/usr/libexec/xdg-desktop-portal", "--replace"], env=self.base_env(),
                   stdout=self.log_file("portal", log_mode), stderr=subprocess.STDOUT)
        self.wait_bus_name(PORTAL)

    def restart_portal(self):
        """Ends xdg-desktop-portal as a crash does, with what it was asked unanswered and
        its sessions gone, and starts another. Nothing on this bus starts it on demand."""
        portal = next(process for name, process in self.processes if name == "portal" and process.poll() is None)
        portal.kill()
        portal.wait(TIMEOUT)
        poll(lambda: "false" in self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus.NameHasOwner", f"string:{PORTAL}",
                                              check=False),
             TIMEOUT, interval=0.1, what=f"{PORTAL} gone from the bus")
        self.start_portal(log_mode="a")

    def log_file(self, name, mode="w"):
        log = open(self.dir / f"{name}.log", mode)
        self.logs.append(log)
        return log

    def xwayland(self):
        """(display, authority file) of the Xwayland that mutter started, once it and the
        Wayland socket are there; None before."""
        if self.mutter.poll() is not None:
            raise RuntimeError(f"mutter ended ({self.mutter.returncode}); see {self.dir}/mutter.log")
        if not (self.runtime / self.WAYLAND_DISPLAY).exists():
            return None
        argv = xwayland_command_line(lambda pid: parent_of(pid) == self.mutter.pid)
        if argv is None:
            return None
        return next(a for a in argv if a.startswith(":")), argv[argv.index("-auth") + 1]

    @staticmethod
    def portal_version():
        out = subprocess.run(["/usr/libexec/xdg-desktop-portal", "--version"], capture_output=True,
                             text=True).stdout.split()
        return tuple(int(part) for part in out[-1].split(".")[:2]) if out else (0, 0)

    # ---- the bus -------------------------------------------------------------------------

    def bus_call(self, destination, path, method, *args, check=True):
        """dbus-send on the private bus; its printed reply."""
        result = subprocess.run(
            ["dbus-send", f"--bus={self.bus_address}", "--print-reply", f"--dest={destination}",
             path, method, *args], capture_output=True, text=True, timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise RuntimeError(f"{method} failed: {result.stderr.strip()}")
        return result.stdout

    def wait_bus_name(self, name):
        poll(lambda: "true" in self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus.NameHasOwner",
                                             f"string:{name}", check=False),
             TIMEOUT, interval=0.1, what=f"{name} on the session bus")

    # ---- the backend ---------------------------------------------------------------------

    def backend_calls(self, *names):
        """The calls the backend got so far, in order (only those named, when given)."""
        if not self.backend_log.exists():
            return []
        calls = [json.loads(line) for line in self.backend_log.read_text("utf-8").splitlines()]
        return [c for c in calls if not names or c["call"] in names]

    def wait_backend_calls(self, name, count=1):
        return poll(lambda: (lambda calls: calls if len(calls) >= count else None)(
            self.backend_calls(name)), TIMEOUT, what=f"{count} x {name} at the backend")

    def activate(self, shortcut_id):
        self.bus_call(BACKEND_NAME, "/org/freedesktop/portal/desktop",
                      "org.vostrel.PortalTest.Activate", f"string:{shortcut_id}")

    def tap(self, keysym):
        """A press and release through mutter's remote-desktop session (the backend's)."""
        self.bus_call(BACKEND_NAME, "/org/freedesktop/portal/desktop",
                      "org.vostrel.PortalTest.Tap", f"uint32:{keysym:#x}")

    def keys_through_mutter(self):
        """Waits until a key tapped through mutter's remote-desktop session reaches the
        native field, so that mutter has the session ready for the program's keys; the
        field is empty again afterwards."""
        def typed():
            self.tap(ord("x"))
            return (self.native_text() or "").endswith("x")

        def erased():
            self.tap(0xFF08)  # BackSpace
            return self.native_text() == ""
        poll(typed, TIMEOUT, interval=0.3, what="a key through mutter in the native field")
        poll(erased, TIMEOUT, interval=0.3, what="the native field emptied through mutter")

    def active_x_window(self):
        """The root window's _NET_ACTIVE_WINDOW: 0 while a Wayland window has the focus."""
        return active_x_window(self.desk)

    def start_native_field(self):
        """A GTK text field on Wayland's own protocol, with the focus (no X window is
        active then): the paste target of the portal's keyboard. A field started before
        is closed first."""
        for name, process in self.processes:
            if name == "native-field" and process.poll() is None:
                process.terminate()
                process.wait(TIMEOUT)
        self.native = self.dir / "native"
        for suffix in ("", ".clipboard"):
            Path(str(self.native) + suffix).unlink(missing_ok=True)
        self.spawn("native-field", [SYSTEM_PYTHON, HERE / "native_field.py", "native field", self.native],
                   env=self.base_env(WAYLAND_DISPLAY=self.WAYLAND_DISPLAY, GDK_BACKEND="wayland"),
                   stdout=self.log_file("native-field"), stderr=subprocess.STDOUT)
        poll(lambda: self.active_x_window() == 0, TIMEOUT, what="the native field to have the focus")

    def native_text(self, suffix=""):
        """What the native field holds (suffix ".clipboard": the clipboard as it sees it)."""
        path = Path(str(self.native) + suffix)
        return path.read_text("utf-8") if path.exists() else None

    def wait_native_text(self, text, suffix=""):
        poll(lambda: self.native_text(suffix) == text, TIMEOUT,
             what=f"the native field{suffix} to hold {text!r}")

    def start_target(self):
        """The paste target, activated through mutter (the window manager here), which
        gives it the keyboard focus."""
        self.target = self.spawn_target()
        self.target_window = self.desk.wait_window(self.TARGET_CAPTION, self.TIMEOUT)
        self.desk.xdotool("windowactivate", "--sync", str(self.target_window))
        return self.target

    def answer_binds(self, response):
        self.bus_call(BACKEND_NAME, "/org/freedesktop/portal/desktop",
                      "org.vostrel.PortalTest.AnswerBinds", f"uint32:{response}")

    def answer_held_binds(self, response):
        self.bus_call(BACKEND_NAME, "/org/freedesktop/portal/desktop",
                      "org.vostrel.PortalTest.AnswerHeldBinds", f"uint32:{response}")

    def decide(self, response):
        self.bus_call(BACKEND_NAME, "/org/freedesktop/portal/desktop",
                      "org.vostrel.PortalTest.Decide", f"uint32:{response}")

    # ---- the program ---------------------------------------------------------------------

    def program_env(self, **extra):
        return self.base_env(DISPLAY=self.desk.display, XAUTHORITY=self.desk.authority,
                             WAYLAND_DISPLAY=self.WAYLAND_DISPLAY, VOSTREL_SHOW_MECHANISMS="1",
                             **extra)

    def spawn_vostrel(self, *args, **extra_env):
        """Starts the program; what it prints goes to vostrel.log (program_output())."""
        return self.spawn("vostrel", [self.exe, *args], env=self.program_env(**extra_env),
                          stdout=self.log_file("vostrel", "a"), stderr=subprocess.STDOUT)

    def program_output(self):
        return self.program_log.read_text("utf-8") if self.program_log.exists() else ""

    def clipboard(self):
        return self.desk.run("xclip", "-o", "-selection", "clipboard", check=False)
