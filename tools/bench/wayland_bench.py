#!/usr/bin/env python3
"""Figures of the Linux program in a sway session (sway 1.7 headless, as an ordinary user,
as the tests run it): paste latency from a hotkey press to the slot's text (median and
95th percentile) in two native Wayland windows: a GTK 3 field (gtk_target.py with
GDK_BACKEND=wayland; Ctrl+V) and foot running a reader of its raw input
(terminal_reader.py; Ctrl+Shift+V). Beside each, the floor measured in the same run: a
bare program that does the program's work and nothing more: it binds the key through
sway's IPC, sets the selection through data-control and waits until sway has it, sends
the keystroke through a virtual keyboard and serves the text. A third floor, without a
selection of its own (wl-copy holds the text), shows what setting the selection costs.

The key is pressed by a virtual keyboard whose keymap is in place before the first press;
the field notes the time of every change, the reader the time of every read. Both times
are CLOCK_MONOTONIC.

Not a test: it prints figures and asserts nothing. Build first (cmake --preset linux &&
cmake --build --preset linux), run as root or as an ordinary user:
    python3 tools/bench/wayland_bench.py [--presses 100] [--interval-ms 150] [--before PATH]
        [--targets field foot] [--rounds 4]
--before measures another build of the program (a copy of build/linux/vostrel made before
a change) in the same session, beside this one. Each series' presses are made in --rounds
turns, the series (before, program, floors) taking turns, so that a change in the
machine's load during the run falls on all of them alike.
"""

import argparse
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "integration" / "wayland"))

from linux_bench import summary  # noqa: E402
from sway_session import HERE, NATIVE_TARGET, SYSTEM_PYTHON, SwaySession, poll  # noqa: E402
from wayland_session import TERMINAL_READER, VOSTREL  # noqa: E402

HELPERS = ROOT / "build" / "linux" / "tests" / "integration" / "wayland"
PRESSER = HELPERS / "vostrel_bench_wayland_presser"
FLOOR = HELPERS / "vostrel_bench_wayland_floor"
KEY_F2 = 60  # evdev
TEXT = "粘贴"
FOOT_TITLE = "Vostrel bench foot"
# Each target: its window's title, how much one paste adds to what it reports (the field:
# characters; the reader: bytes), and the keystroke it pastes on, for the floor.
TARGETS = {
    "field": (NATIVE_TARGET, len(TEXT), "ctrl-v"),
    "foot": (FOOT_TITLE, len(TEXT.encode()), "ctrl-shift-v"),
}


def start_target(s, name, times):
    """The target's window, started and focused."""
    if name == "field":
        s.target_file = s.dir / "native.text"
        process = s.spawn("native target", [SYSTEM_PYTHON, HERE / "gtk_target.py", NATIVE_TARGET, s.target_file, times],
                          env=s.session_env(GDK_BACKEND="wayland"))
    else:
        received, ready = s.dir / f"foot-{times.name}.bytes", s.dir / f"foot-{times.name}.ready"
        process = s.spawn("foot", ["foot", "--title", FOOT_TITLE, "--", SYSTEM_PYTHON, TERMINAL_READER,
                                   received, ready, times],
                          env=s.session_env(LANG="C.UTF-8", LC_ALL="C.UTF-8"), log=s.dir / "foot.log")
        poll(ready.exists, 30, what="the reader in foot")
    title = TARGETS[name][0]
    s.wait_window(title)
    s.focus(title)
    return process


def measure(s, target, presses, interval_ms):
    """Presses F2 `presses` times into a fresh target; the latencies in ms, and how many
    pastes were lost (the series ends at the first)."""
    times = s.dir / f"times-{time.monotonic_ns()}"
    process = start_target(s, target, times)
    step = TARGETS[target][1]
    presser = subprocess.Popen(s.as_user([PRESSER]), env=s.session_env(), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        assert presser.stdout.readline().strip() == "ready"
        values, lost = [], 0
        for index in range(presses):
            presser.stdin.write(f"{KEY_F2}\n")
            presser.stdin.flush()
            pressed = int(presser.stdout.readline())
            length = (index + 1) * step

            def arrived():
                if not times.exists():
                    return None
                for line in times.read_text().splitlines():
                    at, size = line.split()
                    if int(size) == length:
                        return int(at)
                return None
            try:
                at = poll(arrived, 5, interval=0.002, what="the paste")
                values.append((at - pressed) / 1e6)
            except AssertionError:
                lost += 1
                break
            time.sleep(interval_ms / 1000)
        return values, lost
    finally:
        presser.stdin.close()
        presser.wait(10)
        process.terminate()
        process.wait(10)
        s.wait_no_window(TARGETS[target][0])


def run_floor(s, target, arguments, presses, interval_ms):
    """The floor with its arguments, measured into the target."""
    log = s.dir / f"floor-{time.monotonic_ns()}.log"
    floor = s.spawn("floor", [FLOOR, "F2", *arguments], env=s.session_env(), log=log)
    try:
        poll(lambda: "ready" in log.read_text(), 30, what="the floor")
        return measure(s, target, presses, interval_ms)
    finally:
        floor.terminate()
        floor.wait(10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presses", type=int, default=100)
    parser.add_argument("--interval-ms", type=int, default=150)
    parser.add_argument("--before", type=Path, help="another build of the program, measured beside this one")
    parser.add_argument("--targets", nargs="+", choices=list(TARGETS), default=list(TARGETS))
    parser.add_argument("--rounds", type=int, default=4,
                        help="the presses of each series in this many turns, the series taking turns")
    args = parser.parse_args()
    if "foot" in args.targets and shutil.which("foot") is None:
        sys.exit("foot is not installed (apt install foot), or leave it out: --targets field")

    s = SwaySession("bench").start()
    figures = {}  # target -> {label: (values, lost)}
    each = max(1, args.presses // args.rounds)
    try:
        s.write_config([(0x71, TEXT)])
        for target in args.targets:
            series = figures.setdefault(target, {})

            def add(label, measured):
                values, lost = series.setdefault(label, ([], 0))
                series[label] = (values + measured[0], lost + measured[1])
            for _ in range(args.rounds):
                for label, exe in ([("before", args.before)] if args.before else []) + [("program", VOSTREL)]:
                    shutil.copy2(exe, s.exe)
                    s.start_vostrel()
                    add(label, measure(s, target, each, args.interval_ms))
                    assert s.close_vostrel() == 0
                add("floor", run_floor(s, target, [TEXT, TARGETS[target][2]], each, args.interval_ms))
                if target == "field":
                    copy = s.spawn("wl-copy", ["wl-copy", "--foreground", TEXT], env=s.session_env())
                    add("floor without its own selection", run_floor(s, target, ["--no-selection"], each,
                                                                     args.interval_ms))
                    copy.terminate()
                    copy.wait(10)
        version = s.run(["sway", "--version"], env=s.session_env()).strip()
    finally:
        s.close()

    print(f"{version}, headless, {args.presses} presses {args.interval_ms} ms apart, F2 -> text")
    for target, series in figures.items():
        print(f"{target}: {'a GTK 3 field, Ctrl+V' if target == 'field' else 'foot, Ctrl+Shift+V, read raw'}")
        for label, values in series.items():
            print(f"  {label + ':':9} {summary(*values)}")
        floor = series["floor"]
        for label, values in series.items():
            if label in ("before", "program") and values[0] and floor[0]:
                ratio = statistics.median(values[0]) / statistics.median(floor[0])
                print(f"  {label} / floor (medians): {ratio:.2f}x")


if __name__ == "__main__":
    main()
