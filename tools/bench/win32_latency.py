#!/usr/bin/env python3
"""Paste latency of vostrel.exe under Wine on a virtual X display, beside the floor that
Wine allows: a minimal paster of the benchmark's own (floor_paster.cpp) that registers one
hotkey, puts a fixed text on the clipboard and sends Ctrl+V.

    python3 tools/bench/win32_latency.py [--presses 200] [--interval-ms 30] [--rounds 4]
                                         [--no-build]

Both pasters run side by side in the same run, on the same display and Wine prefix, each
with its own hotkey (vostrel.exe slot 1 on F2, the floor paster on F3), while the paste
target of the integration tests holds the focus. Each hotkey is pressed `presses` times
through XTest, `interval-ms` apart, the two taking turns in `rounds` blocks so that a change
in the machine's load falls on both alike. A press's latency is the time from the key press
to the target's text change (both read from the system's real-time clock; the target logs
the time of every change). Prints median, 95th percentile, mean, minimum and maximum, the
ratio of vostrel's median to the floor's, and the size of vostrel.exe with the DLLs it
imports. Not a test: it prints figures and judges nothing.
"""

import argparse
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "integration" / "common"))

from expected import MAIN_CAPTION  # noqa: E402
from xdesktop import Desktop, XTestKeys, Xvfb, poll, stop_process  # noqa: E402

BUILD = ROOT / "build" / "win32"
WORK = BUILD / "bench"
VOSTREL_EXE = BUILD / "vostrel.exe"
TARGET_EXE = BUILD / "tests" / "integration" / "win32" / "bin" / "vostrel_target.exe"
FLOOR_SOURCE = Path(__file__).resolve().parent / "floor_paster.cpp"
FLOOR_EXE = WORK / "floor_paster.exe"
WINE = shutil.which("wine") or "wine"
TEXT = "x"            # one character per paste: the target's text length counts pastes
WARM_UP = 5
FILETIME_UNIX_EPOCH = 116444736000000000  # 100 ns intervals from 1601 to 1970


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], check=True, **kwargs)


def build():
    if not (BUILD / "build.ninja").exists() and not (BUILD / "Makefile").exists():
        run("cmake", "--preset", "win32", cwd=ROOT, stdout=subprocess.DEVNULL)
    run("cmake", "--build", BUILD, "-j2", "--target", "vostrel", "vostrel_target", cwd=ROOT)
    WORK.mkdir(parents=True, exist_ok=True)
    if not FLOOR_EXE.exists() or FLOOR_EXE.stat().st_mtime < FLOOR_SOURCE.stat().st_mtime:
        run("x86_64-w64-mingw32-g++-posix", "-std=c++20", "-O2", "-Wall", "-Wextra",
            "-Wconversion", "-Werror", "-municode", "-mwindows", "-static", "-DUNICODE",
            "-D_UNICODE", "-o", FLOOR_EXE, FLOOR_SOURCE)


def wine_env(prefix, display):
    return dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display)


def ensure_prefix(prefix, display):
    ready = prefix / ".vostrel-ready"
    if ready.exists():
        return
    if prefix.exists():
        shutil.rmtree(prefix)
    prefix.parent.mkdir(parents=True, exist_ok=True)
    print(f"Creating the Wine prefix {prefix} ...", flush=True)
    run("wineboot", "-i", env=wine_env(prefix, display), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    run("wineserver", "-w", env=wine_env(prefix, display), timeout=120)
    ready.write_text("created by wineboot -i\n")


def winpath(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class KeyPresser:
    """Presses one key through XTest and tells when: no process start between the
    timestamp and the event."""

    def __init__(self, display, key):
        self.keys = XTestKeys(display)
        self.key = key
        self.keys.keycode(key)  # a key the display lacks fails here, not in the middle

    def press(self):
        """Presses and releases the key; returns the time of the press in ns."""
        return self.keys.tap(self.key)

    def close(self):
        self.keys.close()


class TimeLog:
    """The target's log of text changes: length -> first time (ns since 1970)."""

    def __init__(self, path):
        self.path = path

    def arrivals(self):
        out = {}
        try:
            lines = self.path.read_text().splitlines()
        except FileNotFoundError:
            return out
        for line in lines:
            parts = line.split()
            if len(parts) == 2:
                length, filetime = int(parts[0]), int(parts[1])
                out.setdefault(length, (filetime - FILETIME_UNIX_EPOCH) * 100)
        return out

    def length(self):
        arrivals = self.arrivals()
        return max(arrivals) if arrivals else 0


def measure(presser, log, presses, interval_s):
    """Presses the hotkey `presses` times, `interval_s` apart; returns the latencies in ms
    and the number of presses whose paste never came."""
    base = log.length()
    times = []
    next_press = time.monotonic()
    for _ in range(presses):
        delay = next_press - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        times.append(presser.press())
        next_press += interval_s
    try:
        poll(lambda: log.length() >= base + presses, 60, interval=0.05,
             what=f"{presses} pastes")
    except AssertionError:
        pass
    arrivals = log.arrivals()
    latencies = [(arrivals[base + i + 1] - pressed) / 1e6 for i, pressed in enumerate(times)
                 if base + i + 1 in arrivals]
    return latencies, presses - len(latencies)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def pe_imports(path):
    """The DLL names in a PE file's import table."""
    data = Path(path).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    import_rva = struct.unpack_from("<I", data, directories + 8)[0]
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            if address <= rva < address + max(size, 1):
                return rva - address + raw
        raise ValueError(f"RVA {rva:#x} in no section")

    names = []
    descriptor = offset(import_rva) if import_rva else None
    while descriptor is not None:
        name_rva = struct.unpack_from("<I", data, descriptor + 12)[0]
        if not name_rva:
            break
        start = offset(name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii"))
        descriptor += 20
    return names


def start_wine(env, args, cwd):
    return subprocess.Popen([WINE, *map(str, args)], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def bench(args):
    run_dir = WORK / "run"
    if run_dir.exists():
        shutil.rmtree(run_dir)
    app = run_dir / "app"
    app.mkdir(parents=True)
    shutil.copy2(VOSTREL_EXE, app / "vostrel.exe")
    # Slot 1: F2 pastes TEXT; the other slots have no hotkey.
    config = "[配置]\r\n" + "".join(
        f"热键{i}={113 if i == 1 else 0}\r\n参数{i}={TEXT if i == 1 else ''}\r\n"
        for i in range(1, 6))
    (app / "config.ini").write_bytes(b"\xff\xfe" + config.encode("utf-16-le"))
    log = TimeLog(run_dir / "times.txt")
    prefix = WORK / "wineprefix"

    with Xvfb() as x:
        desk = Desktop(x.display)
        env = wine_env(prefix, x.display)
        ensure_prefix(prefix, x.display)
        processes = []
        # Both pasters run side by side, each with its own hotkey, and take turns in
        # rounds, so that a change in the machine's load falls on both alike.
        pasters = [("floor paster", [FLOOR_EXE, TEXT, "0x72"], None, "F3"),
                   ("vostrel.exe", [app / "vostrel.exe"], MAIN_CAPTION, "F2")]
        pressers = [KeyPresser(x.display, key) for *_, key in pasters]
        try:
            target = start_wine(env, [TARGET_EXE, "--times", winpath(log.path)], run_dir)
            processes.append(target)
            target_window = desk.wait_window("VostrelTarget", 60)
            for name, command, window, _ in pasters:
                processes.append(start_wine(env, command, app))
                if window:
                    desk.wait_window(window, 60)  # its hotkeys are registered by then
            desk.activate(target_window)
            for (name, *_), presser in zip(pasters, pressers):
                wait_for_a_paste(presser, log, name)
                measure(presser, log, WARM_UP, args.interval_ms / 1000)
            latencies = [[] for _ in pasters]
            lost = [0 for _ in pasters]
            for round_ in range(args.rounds):
                share = args.presses // args.rounds + (round_ < args.presses % args.rounds)
                for index, presser in enumerate(pressers):
                    got, missing = measure(presser, log, share, args.interval_ms / 1000)
                    latencies[index] += got
                    lost[index] += missing
        finally:
            for presser in pressers:
                presser.close()
            for process in reversed(processes):
                stop_process(process)
            run("wineserver", "-w", env=env, timeout=120)
    return [(name, latencies[i], lost[i]) for i, (name, *_) in enumerate(pasters)]


def wait_for_a_paste(presser, log, name):
    """Presses the key until a paste arrives: the paster has registered its hotkey."""
    start = log.length()

    def pasted_after_a_press():
        presser.press()
        try:
            return poll(lambda: log.length() > start, 0.5, interval=0.02)
        except AssertionError:
            return False
    poll(pasted_after_a_press, 60, interval=0, what=f"a paste by the {name}")


def report(results, args):
    wine_version = subprocess.run([WINE, "--version"], capture_output=True,
                                  text=True).stdout.strip()
    print(f"\nPaste latency, key press to text in the target ({wine_version}, Xvfb; "
          f"{args.presses} presses each, {args.interval_ms} ms apart, in {args.rounds} "
          f"alternating rounds)")
    print(f"  {'':14}{'median':>9}{'p95':>9}{'mean':>9}{'min':>9}{'max':>9}   ms   lost")
    medians = {}
    for name, latencies, lost in results:
        if not latencies:
            print(f"  {name:14}  no paste arrived   lost {lost}")
            continue
        medians[name] = statistics.median(latencies)
        figures = [medians[name], percentile(latencies, 0.95), statistics.fmean(latencies),
                   min(latencies), max(latencies)]
        print(f"  {name:14}" + "".join(f"{f:9.2f}" for f in figures) + f"{lost:12d}")
    if len(medians) == 2:
        floor, vostrel = medians["floor paster"], medians["vostrel.exe"]
        print(f"  vostrel.exe / floor (median): {vostrel / floor:.3f} "
              f"({vostrel - floor:+.2f} ms); aim: within 10% of the floor")
    size = VOSTREL_EXE.stat().st_size
    dlls = sorted(p.name for p in VOSTREL_EXE.parent.glob("*.dll"))
    print(f"\nvostrel.exe: {size} bytes ({size / 1024:.1f} KiB, {size / 1000:.1f} kB); "
          f"aim: under 300 KB")
    print(f"  imports: {', '.join(pe_imports(VOSTREL_EXE))}")
    print(f"  DLLs beside it: {', '.join(dlls) if dlls else 'none'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--presses", type=int, default=200)
    parser.add_argument("--interval-ms", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=4,
                        help="turns each paster takes (the presses are shared out)")
    parser.add_argument("--no-build", action="store_true", help="use what is built")
    args = parser.parse_args()
    if not args.no_build:
        build()
    report(bench(args), args)


if __name__ == "__main__":
    main()
