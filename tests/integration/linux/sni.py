"""A private session bus with the tests' own StatusNotifier watcher (sni_watcher.py), and a
client of it that does what a panel does with an item: activate it, read its DBusMenu,
click the menu's items. Runs with the system's Python (/usr/bin/python3), which has
python3-dbus."""

import os
import signal
import subprocess
import tempfile
from pathlib import Path

import dbus

from xdesktop import poll

HERE = Path(__file__).resolve().parent
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


class StatusNotifierHost:
    """dbus-run-session running the watcher; `address` is the bus the program must use."""

    def __init__(self, folder, timeout=30.0):
        self.folder = Path(tempfile.mkdtemp(prefix="sni-", dir=folder))
        self.log_path = self.folder / "watcher.log"
        ready = self.folder / "bus-address"
        # A session of its own: the bus and the watcher end together, by the group's id.
        with (self.folder / "bus.err").open("wb") as errors:
            self.process = subprocess.Popen(
                ["dbus-run-session", "--", "/usr/bin/python3", str(HERE / "sni_watcher.py"),
                 str(ready), str(self.log_path)],
                stdin=subprocess.DEVNULL, stderr=errors, start_new_session=True)
        try:
            poll(lambda: ready.exists() or self.process.poll() is not None, timeout,
                 what="the StatusNotifier watcher on its bus")
            if not ready.exists():
                raise RuntimeError(f"the watcher ended ({self.process.returncode})")
            self.address = ready.read_text()
            self.watcher_pid = int(Path(str(ready) + ".pid").read_text())
            self.bus = dbus.bus.BusConnection(self.address)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def leave(self):
        """The watcher leaves the bus, as when the panel ends; the bus stays."""
        os.kill(self.watcher_pid, signal.SIGUSR1)
        poll(lambda: "left" in self.log(), what="the watcher gone")

    def come_back(self):
        """A fresh watcher takes the name again, as when the panel starts again."""
        os.kill(self.watcher_pid, signal.SIGUSR2)
        poll(lambda: "back" in self.log(), what="the watcher back")

    def log(self):
        return self.log_path.read_text().splitlines() if self.log_path.exists() else []

    def items(self):
        watcher = self.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
        return [str(i) for i in watcher.Get("org.kde.StatusNotifierWatcher",
                                             "RegisteredStatusNotifierItems",
                                             dbus_interface=PROPERTIES)]

    def item(self, name):
        return Item(self.bus, name)


class Item:
    """One registered item ("<service>/<path>") seen as a panel sees it."""

    def __init__(self, bus, name):
        self.bus = bus
        self.service, path = name.split("/", 1)
        self.object = bus.get_object(self.service, "/" + path)

    def property(self, name):
        return self.object.Get(ITEM, name, dbus_interface=PROPERTIES)

    def activate(self, x=0, y=0):
        self.object.Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM)

    def context_menu(self, x, y):
        """Asks for the item's own menu, without waiting: the program answers once its
        menu has closed, as a panel's asynchronous call allows."""
        self.object.ContextMenu(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM,
                                ignore_reply=True)

    def menu(self):
        return self.bus.get_object(self.service, str(self.property("Menu")))

    def menu_items(self):
        """The top level of the published menu: [(id, label)] in order, separators left out."""
        _, (_, _, children) = self.menu().GetLayout(dbus.Int32(0), dbus.Int32(-1),
                                                     dbus.Array([], signature="s"),
                                                     dbus_interface=MENU)
        entries = []
        for child in children:
            entry_id, props, _ = child
            if props.get("type") == "separator":
                continue
            entries.append((int(entry_id), str(props.get("label", ""))))
        return entries

    def click(self, entry_id):
        """Event(id, "clicked"), as a panel sends when the user chooses the entry."""
        self.menu().Event(dbus.Int32(entry_id), "clicked", dbus.String("", variant_level=1),
                          dbus.UInt32(0), dbus_interface=MENU)

