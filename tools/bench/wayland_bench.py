#!/usr/bin/env python3
"""Figures of the Linux program in a sway session (sway 1.7 headless, as an ordinary user,
as the tests run it): paste latency from a hotkey press to the slot's text in a native
GTK field (median and 95th percentile), beside the floor measured in the same run: a bare
program that binds the key through sway's IPC and sends Ctrl+V through a virtual
keyboard, for a selection that another process (wl-copy) holds.

The key is pressed by a virtual keyboard whose keymap is in place before the first press;
the field notes the time of every change. Both times are CLOCK_MONOTONIC.

Not a test: it prints figures and asserts nothing. Build first (cmake --preset linux &&
cmake --build --preset linux), run as root or as an ordinary user:
    python3 tools/bench/wayland_bench.py [--presses 100] [--interval-ms 150] [--before PATH]
--before measures another build of the program (a copy of build/linux/vostrel made before
a change) in the same session, ahead of this one.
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
from wayland_session import VOSTREL  # noqa: E402

HELPERS = ROOT / "build" / "linux" / "tests" / "integration" / "wayland"
PRESSER = HELPERS / "vostrel_bench_wayland_presser"
FLOOR = HELPERS / "vostrel_bench_wayland_floor"
KEY_F2 = 60  # evdev
TEXT = "粘贴"


def measure(s, presses, interval_ms):
    """Presses F2 `presses` times into a fresh native field; the latencies in ms."""
    times = s.dir / f"times-{time.monotonic_ns()}"
    s.target_file = s.dir / "native.text"
    target = s.spawn("native target", [SYSTEM_PYTHON, HERE / "gtk_target.py", NATIVE_TARGET, s.target_file, times],
                     env=s.session_env(GDK_BACKEND="wayland"))
    s.wait_window(NATIVE_TARGET)
    s.focus(NATIVE_TARGET)
    presser = subprocess.Popen(s.as_user([PRESSER]), env=s.session_env(), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        assert presser.stdout.readline().strip() == "ready"
        values, lost = [], 0
        for index in range(presses):
            presser.stdin.write(f"{KEY_F2}\n")
            presser.stdin.flush()
            pressed = int(presser.stdout.readline())
            length = (index + 1) * len(TEXT)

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
        target.terminate()
        target.wait(10)
        s.wait_no_window(NATIVE_TARGET)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presses", type=int, default=100)
    parser.add_argument("--interval-ms", type=int, default=150)
    parser.add_argument("--before", type=Path, help="another build of the program, measured first")
    args = parser.parse_args()

    s = SwaySession("bench").start()
    try:
        s.write_config([(0x71, TEXT)])
        programs = []
        for label, exe in ([("before", args.before)] if args.before else []) + [("program", VOSTREL)]:
            shutil.copy2(exe, s.exe)
            s.start_vostrel()
            programs.append((label, measure(s, args.presses, args.interval_ms)))
            assert s.close_vostrel() == 0

        copy = s.spawn("wl-copy", ["wl-copy", "--foreground", TEXT], env=s.session_env())
        floor = s.spawn("floor", [FLOOR, "F2"], env=s.session_env(), log=s.dir / "floor.log")
        poll(lambda: "ready" in (s.dir / "floor.log").read_text(), 30, what="the floor")
        base = measure(s, args.presses, args.interval_ms)
        floor.terminate()
        copy.terminate()

        version = s.run(["sway", "--version"], env=s.session_env()).strip()
        print(f"{version}, headless, {args.presses} presses {args.interval_ms} ms apart, F2 -> text in a GTK field")
        for label, values in programs:
            print(f"  {label + ':':8} {summary(*values)}")
        print(f"  floor:   {summary(*base)}")
        for label, values in programs:
            if values[0] and base[0]:
                ratio = statistics.median(values[0]) / statistics.median(base[0])
                print(f"  {label} / floor (medians): {ratio:.2f}x")
    finally:
        s.close()


if __name__ == "__main__":
    main()
