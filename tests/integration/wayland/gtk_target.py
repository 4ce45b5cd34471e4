"""A native GTK 3 text field (run with GDK_BACKEND=wayland): a paste target on Wayland's
own protocol. It writes what the field holds to a file on every change, replacing the
file in one step, so a test reads back exactly what the application holds.

    python3 gtk_target.py TITLE FILE [TIMES]

With TIMES, it also appends a line "<CLOCK_MONOTONIC ns> <length>" to that file on every
change (for the benchmark).
"""

import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    title, path = sys.argv[1], sys.argv[2]
    times = open(sys.argv[3], "a", buffering=1) if len(sys.argv) > 3 else None

    def changed(entry):
        if times is not None:
            times.write(f"{time.monotonic_ns()} {len(entry.get_text())}\n")
        temporary = path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(entry.get_text())
        os.replace(temporary, path)

    window = Gtk.Window(title=title)
    window.set_default_size(600, 80)
    entry = Gtk.Entry()
    entry.connect("changed", changed)
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    entry.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
