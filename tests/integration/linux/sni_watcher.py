"""A StatusNotifier watcher and host of the tests' own, as the panels of XFCE, KDE Plasma and
GNOME's AppIndicator extension run one: it owns org.kde.StatusNotifierWatcher on the
session bus, says that a host is registered, and keeps the list of registered items.

    dbus-run-session -- /usr/bin/python3 sni_watcher.py READY_FILE LOG_FILE

Once the name is owned it writes the bus's address to READY_FILE (atomically). LOG_FILE
gets one line per change: "registered <service>" and "unregistered <service>" (when the
item's owner leaves the bus). Ends on SIGTERM. Needs python3-dbus and python3-gi.

As a panel that ends and starts again: on SIGUSR1 it leaves (drops the name, the object and
its items; "left" in LOG_FILE), on SIGUSR2 it comes back as a fresh watcher ("back").
Its process id is in READY_FILE.pid, written before READY_FILE.

Qt asks the watcher for its properties through QDBusInterface, which sees only the
properties that the object's introspection data declares: the XML below declares them.
"""

import os
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"

INTROSPECTION = f"""<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="{WATCHER}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="{PROPERTIES}">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):

    def __init__(self, bus, log_path):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log_path = log_path
        self.items = {}  # "<service><path>" -> the unique name that owns it
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus", "org.freedesktop.DBus",
                                "/org/freedesktop/DBus")

    def log(self, line):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(line + "\n")

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A service name (Qt: org.kde.StatusNotifierItem-<pid>-<n>) or an object path on
        # the caller's own connection.
        item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
        self.items[item] = sender
        self.log("registered " + item)
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def properties(self):
        return {"RegisteredStatusNotifierItems": dbus.Array(list(self.items), signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface == WATCHER else {}

    def owner_changed(self, name, old_owner, new_owner):
        if new_owner:
            return
        for item, owner in list(self.items.items()):
            if name in (owner, item.split("/", 1)[0]):
                del self.items[item]
                self.log("unregistered " + item)
                self.StatusNotifierItemUnregistered(item)


def main():
    ready_path, log_path = sys.argv[1], sys.argv[2]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    state = {}

    def come():
        watcher = Watcher(bus, log_path)
        bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        watcher.StatusNotifierHostRegistered()
        state["watcher"] = watcher

    def leave():
        watcher = state.pop("watcher", None)
        if watcher is not None:
            bus.release_name(WATCHER)
            watcher.remove_from_connection()
            watcher.items.clear()
            bus.remove_signal_receiver(watcher.owner_changed, "NameOwnerChanged",
                                       "org.freedesktop.DBus", "org.freedesktop.DBus",
                                       "/org/freedesktop/DBus")
            watcher.log("left")
        return True

    def come_back():
        if "watcher" not in state:
            come()
            state["watcher"].log("back")
        return True

    come()
    with open(ready_path + ".pid", "w", encoding="utf-8") as pid:
        pid.write(str(os.getpid()))
    temporary = ready_path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as ready:
        ready.write(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    os.rename(temporary, ready_path)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, leave)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, come_back)
    loop.run()


if __name__ == "__main__":
    main()
