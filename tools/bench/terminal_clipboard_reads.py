#!/usr/bin/env python3
"""Which terminals read the clipboard as soon as it changes, on X11 (Xvfb under openbox),
and whether one that does drops a Ctrl+Shift+V that comes while it reads: the evidence for
the terminals that the program waits for (ReadsClipboardOnChange in
src/core/paste_keys.cpp).

For each installed terminal, focused and running the tests' reader of its raw input
(tests/integration/common/terminal_reader.py), the helper vostrel_clipboard_reads takes
CLIPBOARD --rounds times and logs the terminal's requests; then it takes it again and
sends Ctrl+Shift+V at once, --rounds times, a new text each time, and then the same with
a wait for the terminal's first request (at most 50 ms, as the program waits). Prints,
per terminal: how many rounds it read in, how soon, and how many texts arrived with and
without the wait.

Not a test: it prints and asserts nothing. Build the helper first:
    cmake --build --preset linux --target vostrel_clipboard_reads
    python3 tools/bench/terminal_clipboard_reads.py [--rounds 20] [--only NAME ...]
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "integration" / "common"))

import xdesktop  # noqa: E402

HELPER = ROOT / "build" / "linux" / "tests" / "integration" / "linux" / "vostrel_clipboard_reads"
READER = ROOT / "tests" / "integration" / "common" / "terminal_reader.py"

# name, its WM_CLASS class, the command that runs CMD (a list) in it. The GTK and Qt
# ones run on a private session bus of their own.
TERMINALS = [
    ("gnome-terminal", "Gnome-terminal", lambda cmd: ["gnome-terminal", "--wait", "--", *cmd]),
    ("mate-terminal", "Mate-terminal", lambda cmd: ["mate-terminal", "--disable-factory", "-x", *cmd]),
    ("kgx", "kgx", lambda cmd: ["env", "GDK_BACKEND=x11", "kgx", "-e", *cmd]),
    ("xfce4-terminal", "Xfce4-terminal", lambda cmd: ["xfce4-terminal", "--disable-server", "-x", *cmd]),
    ("konsole", "konsole", lambda cmd: ["konsole", "--separate", "-e", *cmd]),
    ("tilix", "Tilix", lambda cmd: ["tilix", "--new-process", "-e", shlex.join(cmd)]),
    ("terminator", "Terminator", lambda cmd: ["terminator", "-u", "-x", *cmd]),
    ("lxterminal", "Lxterminal", lambda cmd: ["lxterminal", "--no-remote", "-e", shlex.join(cmd)]),
    ("sakura", "Sakura", lambda cmd: ["sakura", "-x", shlex.join(cmd)]),
    ("qterminal", "qterminal", lambda cmd: ["qterminal", "-e", shlex.join(cmd)]),
    ("kitty", "kitty", lambda cmd: ["kitty", *cmd]),
    ("alacritty", "Alacritty", lambda cmd: ["alacritty", "-e", *cmd]),
]


def texts_arrived(path, rounds):
    got = set(re.findall(rb"<(\d+)>", path.read_bytes()))
    return sum(1 for n in range(rounds) if str(n).encode() in got)


def measure(desk, work, name, wm_class, command, rounds):
    received, ready = work / f"{name}.bytes", work / f"{name}.ready"
    env = desk.env(LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1", XDG_CONFIG_HOME=str(work / f"{name}-config"))
    for variable in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
        env.pop(variable, None)
    terminal = subprocess.Popen(
        ["dbus-run-session", "--", *command([sys.executable, str(READER), str(received), str(ready)])],
        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    window = None
    try:
        xdesktop.poll(ready.exists, 60, what=f"{name}'s reader in raw mode")
        window = xdesktop.poll(lambda: (desk.xdotool("search", "--onlyvisible", "--class", f"^{wm_class}$",
                                                     check=False).split() or [None])[0],
                               30, what=f"{name}'s window")
        desk.xdotool("windowactivate", "--sync", window, check=False)
        desk.focus(window)

        def helper(*args):
            return subprocess.run([str(HELPER), *args], env=desk.env(), capture_output=True, text=True,
                                  timeout=600, check=True).stdout.split("\n")

        reads = [line.split() for line in helper("watch", window, str(rounds)) if line and line != "none"]
        results = {"read": len(reads), "after": [float(r[0]) for r in reads],
                   "targets": sorted({r[1] for r in reads})}
        for mode in ("at-once", "wait"):
            received.write_bytes(b"")
            helper("paste", window, str(rounds), mode)
            results[mode] = texts_arrived(received, rounds)
        return results
    finally:
        try:  # the bus, the terminal and its reader: the session started for them
            os.killpg(terminal.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        xdesktop.stop_process(terminal)
        if window is not None:
            desk.xdotool("windowkill", window, check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--only", nargs="*", help="these terminals only (by the names in the table)")
    args = parser.parse_args()
    if not HELPER.exists():
        sys.exit(f"{HELPER} is missing: cmake --build --preset linux --target vostrel_clipboard_reads")
    work = Path(tempfile.mkdtemp(prefix="vostrel-reads-"))
    try:
        with xdesktop.Xvfb(extra_args=["-noreset"]) as x:
            desk = xdesktop.Desktop(x.display)
            wm = desk.start_window_manager(work / "wm-config")
            try:
                print(f"{'terminal':16} {'reads on change':50} {'pasted at once':>15} {'after the wait':>15}")
                for name, wm_class, command in TERMINALS:
                    if args.only and name not in args.only:
                        continue
                    if shutil.which(name) is None:
                        print(f"{name:16} not installed")
                        continue
                    r = measure(desk, work, name, wm_class, command, args.rounds)
                    read = (f"{r['read']} of {args.rounds}, {'/'.join(r['targets'])} after "
                            f"{min(r['after']):.1f}-{max(r['after']):.1f} ms (median "
                            f"{statistics.median(r['after']):.1f})") if r["read"] else f"0 of {args.rounds}"
                    print(f"{name:16} {read:50} {r['at-once']:>9} of {args.rounds} {r['wait']:>9} of {args.rounds}",
                          flush=True)
            finally:
                xdesktop.stop_process(wm)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
