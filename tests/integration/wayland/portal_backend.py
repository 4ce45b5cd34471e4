"""A desktop's side of two portals, for the real xdg-desktop-portal to call: the backend
interfaces org.freedesktop.impl.portal.GlobalShortcuts and ...RemoteDesktop, with no
dialog. It writes every call it gets as one JSON line to a log, and takes orders from the
test through org.vostrel.PortalTest:

    Activate(s shortcut_id)   a press of a bound shortcut (Activated on the open session)
    Decide(u response)        the user's answer to the RemoteDesktop session waiting in
                              Start: 0 allow, 1 refuse
    Tap(u keysym)             a press and release through mutter (see below)
    AnswerBinds(u response)   the answer to later BindShortcuts calls: 0 bound (the
                              default), 1 the user cancelled the desktop's dialog,
                              NO_ANSWER none (the dialog stays open)
    AnswerHeldBinds(u response)  that answer, at last, to the BindShortcuts calls left
                              open (0 binds what each asked for)

Keys given to an allowed RemoteDesktop session go on to mutter's own remote-desktop
D-Bus API (org.gnome.Mutter.RemoteDesktop, no dialog) where mutter runs on the bus, so
that they really pass through the compositor, as GNOME's backend sends them. The first
keys of a new mutter session can be lost (seen here): Tap lets the test see one arrive
before the program's keys go.

Run with Debian's python3 (python3-dbus, python3-gi):
    portal_backend.py BUS_NAME LOG_FILE
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.impl.portal.GlobalShortcuts"
REMOTE = "org.freedesktop.impl.portal.RemoteDesktop"
SESSION = "org.freedesktop.impl.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.vostrel.PortalTest"
MUTTER = "org.gnome.Mutter.RemoteDesktop"
KEYBOARD = 1
NO_ANSWER = 0xFFFFFFFF


def plain(value):
    """D-Bus values as JSON's."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (int, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte)):
        return int(value)
    return value


class Session(dbus.service.Object):
    """A backend session object: the portal closes it through here."""

    def __init__(self, backend, path, kind):
        super().__init__(backend.bus, path)
        self.backend = backend
        self.path = path
        self.kind = kind

    @dbus.service.method(SESSION)
    def Close(self):
        self.backend.log("Close", kind=self.kind, session=self.path)
        self.backend.sessions.pop(self.path, None)
        self.remove_from_connection()


class RemoteDesktopCreate(dbus.service.Object):
    """RemoteDesktop's CreateSession: a method of the same name as GlobalShortcuts' one,
    so it lives in a class of its own (dbus-python finds it through the class
    hierarchy)."""

    @dbus.service.method(REMOTE, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        return self._create(REMOTE, session_handle, options)


class Backend(RemoteDesktopCreate):
    def __init__(self, bus, log_file):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log_file = log_file
        self.sessions = {}          # path -> Session
        self.shortcut_session = None
        self.pending_start = None   # (reply, session path) of the Start waiting for Decide
        self.mutter_session = None  # mutter's remote-desktop session, made on first use
        self.bind_answer = 0
        self.held_binds = []        # the replies of BindShortcuts calls left unanswered

    def log(self, call, **fields):
        with open(self.log_file, "a", encoding="utf-8") as out:
            out.write(json.dumps(dict(call=call, **fields), ensure_ascii=False) + "\n")

    def new_session(self, path, kind):
        self.sessions[str(path)] = Session(self, str(path), kind)

    def portal_owner(self, owner):
        """A portal that goes takes its sessions with it: the desktop forgets them."""
        if owner:
            return
        for path, session in list(self.sessions.items()):
            self.log("PortalGone", kind=session.kind, session=path)
            session.remove_from_connection()
        self.sessions.clear()
        self.shortcut_session = None
        self.pending_start = None

    # ---- properties --------------------------------------------------------------------

    def properties(self, interface):
        if interface == SHORTCUTS:
            return {"version": dbus.UInt32(1)}
        if interface == REMOTE:
            return {"version": dbus.UInt32(1), "AvailableDeviceTypes": dbus.UInt32(KEYBOARD | 2)}
        return {}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.properties(interface), signature="sv")

    # ---- GlobalShortcuts ---------------------------------------------------------------

    @dbus.service.method(SHORTCUTS, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        return self._create(SHORTCUTS, session_handle, options)

    def _create(self, interface, session_handle, options):
        kind = "shortcuts" if interface == SHORTCUTS else "remote"
        self.log("CreateSession", kind=kind, session=str(session_handle), options=plain(options))
        self.new_session(session_handle, kind)
        results = {}
        if kind == "shortcuts":
            self.shortcut_session = str(session_handle)
            results["shortcuts"] = dbus.Array(options.get("shortcuts", []), signature="(sa{sv})")
        return dbus.UInt32(0), dbus.Dictionary(results, signature="sv")

    @dbus.service.method(SHORTCUTS, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options, reply, error):
        self.log("BindShortcuts", session=str(session_handle), shortcuts=plain(shortcuts),
                 response=self.bind_answer)
        if self.bind_answer == NO_ANSWER:
            self.held_binds.append((reply, shortcuts))  # kept until the test answers
            return
        self.answer_bind(reply, shortcuts, self.bind_answer)

    @staticmethod
    def answer_bind(reply, shortcuts, response):
        if response != 0:
            reply(dbus.UInt32(response), dbus.Dictionary({}, signature="sv"))
            return
        bound = dbus.Array([dbus.Struct((sid, dbus.Dictionary(
            {"description": props.get("description", ""),
             "trigger_description": props.get("preferred_trigger", "")}, signature="sv")))
            for sid, props in shortcuts], signature="(sa{sv})")
        reply(dbus.UInt32(0), dbus.Dictionary({"shortcuts": bound}, signature="sv"))

    @dbus.service.method(SHORTCUTS, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    # ---- RemoteDesktop -----------------------------------------------------------------

    @dbus.service.method(REMOTE, in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectDevices(self, handle, session_handle, app_id, options):
        self.log("SelectDevices", session=str(session_handle), options=plain(options))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(REMOTE, in_signature="oossa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def Start(self, handle, session_handle, app_id, parent_window, options, reply, error):
        self.log("Start", session=str(session_handle))
        self.pending_start = (reply, str(session_handle))

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu")
    def NotifyKeyboardKeysym(self, session_handle, options, keysym, state):
        self.log("NotifyKeyboardKeysym", session=str(session_handle), keysym=int(keysym),
                 state=int(state))
        self.to_mutter(keysym, state != 0)

    def to_mutter(self, keysym, pressed):
        """One key through mutter's remote-desktop session, started on first use."""
        if not self.bus.name_has_owner(MUTTER):
            return
        try:
            if self.mutter_session is None:
                manager = self.bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop")
                session = self.bus.get_object(MUTTER, manager.CreateSession(dbus_interface=MUTTER))
                session.Start(dbus_interface=MUTTER + ".Session")
                self.mutter_session = session
            self.mutter_session.NotifyKeyboardKeysym(dbus.UInt32(keysym), dbus.Boolean(pressed),
                                                     dbus_interface=MUTTER + ".Session")
        except dbus.exceptions.DBusException as error:
            # Seen while mutter's session was not ready yet: the key is missing at the
            # target then, and the log says why.
            self.log("MutterRefused", keysym=int(keysym), pressed=bool(pressed), error=str(error))

    # ---- the test's orders ---------------------------------------------------------------

    @dbus.service.method(CONTROL, in_signature="s")
    def Activate(self, shortcut_id):
        if self.shortcut_session is None:
            raise dbus.exceptions.DBusException("no shortcuts session")
        self.Activated(dbus.ObjectPath(self.shortcut_session), shortcut_id,
                       dbus.UInt64(int(time.monotonic() * 1000)), dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="u")
    def AnswerBinds(self, response):
        self.bind_answer = int(response)

    @dbus.service.method(CONTROL, in_signature="u")
    def AnswerHeldBinds(self, response):
        held, self.held_binds = self.held_binds, []
        for reply, shortcuts in held:
            self.answer_bind(reply, shortcuts, int(response))

    @dbus.service.method(CONTROL, in_signature="u")
    def Tap(self, keysym):
        self.to_mutter(keysym, True)
        self.to_mutter(keysym, False)

    @dbus.service.method(CONTROL, in_signature="u")
    def Decide(self, response):
        if self.pending_start is None:
            raise dbus.exceptions.DBusException("no Start waits for an answer")
        reply, session = self.pending_start
        self.pending_start = None
        self.log("Decided", session=session, response=int(response))
        results = {"devices": dbus.UInt32(KEYBOARD)} if response == 0 else {}
        reply(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))


def main():
    bus_name, log_file = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus, log_file)
    name = dbus.service.BusName(bus_name, bus)  # noqa: F841 (kept while the loop runs)
    bus.watch_name_owner("org.freedesktop.portal.Desktop", backend.portal_owner)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
