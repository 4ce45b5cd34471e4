"""A native GTK 3 text field (run with GDK_BACKEND=wayland) that also reports the
clipboard as this Wayland client sees it: the compositor tells the focused client of each
new selection, and the field writes the selection's text down.

    /usr/bin/python3 native_field.py TITLE FILE

FILE holds what the field holds, FILE.clipboard the clipboard's text; each is replaced in
one step on every change. FILE.keys gets a line for each key the window is given, as it
comes ("press Control_L", "release v").
"""

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def write(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)


def main():
    title, path = sys.argv[1], sys.argv[2]
    window = Gtk.Window(title=title)
    window.set_default_size(600, 80)
    entry = Gtk.Entry()
    entry.connect("changed", lambda field: write(path, field.get_text()))
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    keys = open(path + ".keys", "a", encoding="utf-8", buffering=1)
    for signal, word in (("key-press-event", "press"), ("key-release-event", "release")):
        window.connect(signal, lambda _, event, word=word: keys.write(f"{word} {Gdk.keyval_name(event.keyval)}\n") and False)
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    clipboard.connect("owner-change", lambda board, event: board.request_text(
        lambda _, text: write(path + ".clipboard", text or "")))
    window.show_all()
    entry.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
