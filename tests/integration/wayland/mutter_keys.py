"""Presses keys through mutter's own remote-desktop D-Bus API (org.gnome.Mutter.RemoteDesktop),
so that they go through the compositor like a real keyboard's: one session, and with it
one virtual keyboard, for the whole run.

    /usr/bin/python3 mutter_keys.py

reads lines from stdin, each a chord of X keysym names ("ctrl+v", "Return", "ctrl+shift+F2"):
the keys are pressed in order and released in reverse. A name after "+" is only pressed
("+ctrl"), after "-" only released ("-ctrl"): a key held while the test looks at what
the focused window got. It answers every line with "ok"
once the compositor has taken the keys, and "ready" once the session runs. Needs the
session bus of the compositor (DBUS_SESSION_BUS_ADDRESS) and python3-dbus.
"""

import sys

import dbus

ALIASES = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
           "super": "Super_L"}

# X keysym values of the names the tests use; other single characters are their code point.
KEYSYMS = {"Control_L": 0xFFE3, "Shift_L": 0xFFE1, "Alt_L": 0xFFE9, "Super_L": 0xFFEB,
           "Return": 0xFF0D, "BackSpace": 0xFF08, "Escape": 0xFF1B, "Insert": 0xFF63}
KEYSYMS.update({f"F{n}": 0xFFBE + n - 1 for n in range(1, 13)})


def keysym(name):
    name = ALIASES.get(name.lower(), name)
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1:
        return ord(name)
    raise ValueError(f"unknown key {name!r}")


def main():
    bus = dbus.SessionBus()
    desktop = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                             "org.gnome.Mutter.RemoteDesktop")
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", desktop.CreateSession()),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    print("ready", flush=True)
    for line in sys.stdin:
        chord = line.strip()
        if not chord:
            continue
        if chord[0] in "+-":
            session.NotifyKeyboardKeysym(dbus.UInt32(keysym(chord[1:])), chord[0] == "+")
            print("ok", flush=True)
            continue
        keys = [keysym(part) for part in chord.split("+")]
        for key in keys:
            session.NotifyKeyboardKeysym(dbus.UInt32(key), True)
        for key in reversed(keys):
            session.NotifyKeyboardKeysym(dbus.UInt32(key), False)
        print("ok", flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
