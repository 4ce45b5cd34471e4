"""A headless GNOME compositor for the tests: mutter (43 on Debian 12, 48 on Debian 13) with Xwayland, as an ordinary user
that the harness creates (mutter refuses nothing as root, but a desktop session is a
user's), on a private session bus of its own (dbus-run-session), with GSettings in dconf
under a home folder of the test's own.

Everything of the session runs as that user in the compositor's environment (run(),
spawn()); keys are pressed through mutter's remote-desktop D-Bus API (mutter_keys.py), so
they go through the compositor as a keyboard's would.
"""

import os
import signal
import subprocess
from pathlib import Path

from wayland_session import (HERE, SYSTEM_PYTHON, TEST_BIN, WaylandSession, as_user, clean_env,  # noqa: F401
                             make_x11_socket_folder, net_active_window, poll, xwayland_command_line)
import xdesktop  # noqa: E402 (its folder is on the path once wayland_session is imported)

TIMEOUT = 60.0

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"
CUSTOM_FOLDER = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
MEDIA_KEYS_SERVICE = "org.gnome.SettingsDaemon.MediaKeys"


class MutterSession(WaylandSession):
    """mutter --headless --wayland with Xwayland; `client_env` is its clients' environment."""

    def __init__(self, name):
        super().__init__(name)
        self.out = self.dir / "out"  # what the session's clients write
        self.out.mkdir(mode=0o755)
        self.give(self.out)
        self.client_env = None
        self.keys = None
        self.media_keys = None

    def base_env(self):
        return clean_env(self.user, self.home, self.runtime, PATH="/usr/bin:/bin",
                         XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland", NO_AT_BRIDGE="1")

    def start(self):
        make_x11_socket_folder()
        ready = self.out / "env"
        base = self.base_env()
        # mutter runs the command with its clients' environment (DISPLAY, WAYLAND_DISPLAY,
        # XAUTHORITY, the bus) once Xwayland is up: the command writes it down.
        command = (f"env > {ready}.tmp && mv {ready}.tmp {ready} && exec sleep infinity")
        with (self.dir / "mutter.log").open("wb") as log:
            self.mutter = self._popen(
                ["dbus-run-session", "--", "mutter", "--headless", "--wayland", "--virtual-monitor", "1280x800",
                 "--wayland-display", "vostrel-wayland", "--", "sh", "-c", command],
                base, stdout=log, stderr=subprocess.STDOUT)
        poll(lambda: ready.exists() or self.mutter.poll() is not None, TIMEOUT, what="mutter and Xwayland")
        if not ready.exists():
            raise RuntimeError(f"mutter ended ({self.mutter.returncode}): "
                               + (self.dir / "mutter.log").read_text(errors="replace")[-2000:])
        self.client_env = dict(line.split("=", 1) for line in ready.read_text().splitlines() if "=" in line)
        self.client_env.pop("PWD", None)
        self.client_env.update({k: v for k, v in base.items() if k not in self.client_env})
        # The tests' own X calls (xdesktop) read the cookie like any X client.
        self.desk = xdesktop.Desktop(self.client_env["DISPLAY"])
        os.environ["XAUTHORITY"] = self.client_env["XAUTHORITY"]
        return self

    # ---- processes of the session's user ----------------------------------------------------

    def _popen(self, command, env, **popen):
        process = subprocess.Popen(as_user(self.user, command), env=env, cwd=self.dir,
                                   stdin=popen.pop("stdin", subprocess.DEVNULL), start_new_session=True, **popen)
        self.processes.append((str(command[0]), process))
        self.groups.add(process.pid)
        return process

    def spawn(self, command, output, **extra_env):
        """Starts a client of the session (not waiting for anything), its stdout into the
        file `output` and its stderr into `output`.err; close() ends it."""
        output = Path(output)
        with output.open("wb") as out, Path(str(output) + ".err").open("wb") as err:
            return self._popen(command, dict(self.client_env, **extra_env), stdout=out, stderr=err)

    def run(self, *command, check=False, **extra_env):
        """Runs a client of the session to its end; returns the CompletedProcess (text)."""
        return subprocess.run(as_user(self.user, command), env=dict(self.client_env, **extra_env), cwd=self.dir,
                              capture_output=True, text=True, timeout=TIMEOUT, check=check,
                              stdin=subprocess.DEVNULL)

    def write_config(self, text):
        """The program's config.ini, the user's to write."""
        self.config.write_text(text, "utf-8")
        self.give(self.config)

    # ---- what the session shows -----------------------------------------------------------------

    def active_x_window(self):
        """The root window's _NET_ACTIVE_WINDOW: 0 while a Wayland window has the focus."""
        wid = net_active_window(self.run("xprop", "-root", "_NET_ACTIVE_WINDOW").stdout)
        # mutter 48 names a 1x1 override-redirect window of its own instead of none.
        if wid and "Override Redirect State: yes" in self.run("xwininfo", "-id", str(wid)).stdout:
            return 0
        return wid

    def x_window(self, title):
        return self.desk.wait_window(title, TIMEOUT)

    # ---- the settings daemon's media-keys plugin --------------------------------------------------

    def has_name(self, name, address=None):
        done = self.run("dbus-send", f"--bus={address or self.client_env['DBUS_SESSION_BUS_ADDRESS']}", "--print-reply",
                        "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        f"string:{name}")
        return "boolean true" in done.stdout

    def start_media_keys(self):
        """The settings daemon's media-keys plugin, which runs the custom keybindings (the
        program takes them only where it runs), once it is on the bus. Returns a watch on
        the bus whose output shows each accelerator the plugin asks the shell to grab."""
        monitor = self.out / "grabs"
        if self.media_keys is None:
            self.spawn(["dbus-monitor", "--address", self.client_env["DBUS_SESSION_BUS_ADDRESS"],
                        "type='method_call',interface='org.gnome.Shell',member='GrabAccelerators'",
                        "type='method_call',interface='org.gnome.Shell',member='GrabAccelerator'"], monitor)
            poll(lambda: monitor.exists() and monitor.stat().st_size > 0, TIMEOUT, what="the bus monitor")
            self.media_keys = self.spawn(["/usr/libexec/gsd-media-keys"], self.out / "media-keys")
            errors = Path(str(self.out / "media-keys") + ".err")
            poll(lambda: self.has_name(MEDIA_KEYS_SERVICE) or self.media_keys.poll() is not None, TIMEOUT,
                 what=lambda: "the media-keys plugin on the bus; it said:\n"
                              + (errors.read_text(errors="replace")[-2000:] if errors.exists() else ""))
            if self.media_keys.poll() is not None:
                raise RuntimeError(f"gsd-media-keys ended ({self.media_keys.returncode}): "
                                   + Path(str(self.out / "media-keys") + ".err").read_text(errors="replace")[-2000:])
        return monitor

    # ---- GSettings -------------------------------------------------------------------------------

    def gsettings(self, *args):
        done = self.run("gsettings", *args)
        if done.returncode != 0:
            raise RuntimeError(f"gsettings {' '.join(args)}: {done.stderr}")
        return done.stdout.strip()

    def custom_paths(self):
        value = self.gsettings("get", MEDIA_KEYS, "custom-keybindings")
        return [] if value.startswith("@as") else eval(value)  # a GVariant string list

    def set_custom_paths(self, paths):
        self.gsettings("set", MEDIA_KEYS, "custom-keybindings", repr(list(paths)))

    def custom_entry(self, path):
        return {key: eval(self.gsettings("get", f"{CUSTOM}:{path}", key))
                for key in ("name", "command", "binding")}

    def set_custom_entry(self, path, entry):
        for key, value in entry.items():
            self.gsettings("set", f"{CUSTOM}:{path}", key, value)

    # ---- keys ---------------------------------------------------------------------------------------

    def start_keys(self):
        """The key presser, on a virtual keyboard of mutter's own."""
        self.keys = self._popen([SYSTEM_PYTHON, HERE / "mutter_keys.py"], self.client_env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.keys.stdout.readline().decode().strip()
        if line != "ready":
            raise RuntimeError("the key presser did not start: " + self.keys.stderr.read().decode())
        # A new keyboard's first key may go while its keymap is taken: a harmless one.
        self.press("shift")

    def press(self, *chords):
        for chord in chords:
            self.keys.stdin.write((chord + "\n").encode())
            self.keys.stdin.flush()
            answer = self.keys.stdout.readline().decode().strip()
            if answer != "ok":
                raise RuntimeError(f"the key presser failed on {chord!r}: " + self.keys.stderr.read().decode())



class GnomeShellSession(MutterSession):
    """GNOME Shell 43 or 48 (mutter inside) headless, with the settings daemon's media-keys
    plugin, which takes its keys through the shell's key grabber and runs the custom
    keybindings' commands.

    The shell wants logind on the system bus: a bus of the session's own stands in for the
    system bus, with python3-dbusmock's logind on it. The shell does not run a command
    given after "--", so its clients' environment is made here: the session bus is
    started first, and Xwayland's display and cookie are read from its command line."""

    def start(self):
        make_x11_socket_folder()
        base = self.base_env()
        self.system_bus = self._bus(base, "system-bus")
        system = dict(base, DBUS_SYSTEM_BUS_ADDRESS=self.system_bus)
        self._popen([SYSTEM_PYTHON, "-m", "dbusmock", "--system", "--template", "logind"], system,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.client_env = dict(system, DBUS_SESSION_BUS_ADDRESS=self._bus(base, "session-bus"),
                        WAYLAND_DISPLAY="vostrel-wayland")
        poll(lambda: self.has_name("org.freedesktop.login1", self.system_bus), TIMEOUT, what="logind's stand-in")
        with (self.dir / "shell.log").open("wb") as log:
            self.shell = self._popen(["gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1280x800",
                                      "--wayland-display", "vostrel-wayland"], self.client_env, stdout=log,
                                     stderr=subprocess.STDOUT)
        xwayland = poll(lambda: self._xwayland() or self._ended(), TIMEOUT, what="GNOME Shell's Xwayland")
        self.client_env["DISPLAY"] = xwayland[1]
        self.client_env["XAUTHORITY"] = xwayland[xwayland.index("-auth") + 1]
        poll(lambda: self.has_name("org.gnome.Shell"), TIMEOUT, what="GNOME Shell on the session bus")
        self.desk = xdesktop.Desktop(self.client_env["DISPLAY"])
        os.environ["XAUTHORITY"] = self.client_env["XAUTHORITY"]
        return self

    def _bus(self, env, name):
        out = self.out / name
        with out.open("wb") as address:
            self._popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"], env,
                        stdout=address, stderr=subprocess.DEVNULL)
        return poll(lambda: out.read_text().strip(), TIMEOUT, what=f"the {name}'s address")

    def _ended(self):
        if self.shell.poll() is not None:
            raise RuntimeError(f"gnome-shell ended ({self.shell.returncode}): "
                               + (self.dir / "shell.log").read_text(errors="replace")[-3000:])
        return None

    def _xwayland(self):
        """Xwayland's command line, once the shell has started it (in the shell's process
        group: the session started it in a group of its own)."""
        group = os.getpgid(self.shell.pid)
        return xwayland_command_line(lambda pid: os.getpgid(pid) == group)

    def end_xwayland(self):
        """Ends the shell's Xwayland, as the end of a session does (the shell goes too)."""
        group = os.getpgid(self.shell.pid)
        for entry in Path("/proc").iterdir():
            try:
                if (entry.name.isdigit() and os.getpgid(int(entry.name)) == group
                        and (entry / "comm").read_text().strip() == "Xwayland"):
                    os.kill(int(entry.name), signal.SIGTERM)
            except (OSError, ValueError):
                continue
