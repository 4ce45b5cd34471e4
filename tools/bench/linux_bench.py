#!/usr/bin/env python3
"""Figures of the Linux program (build/linux/vostrel) on a private Xvfb display:

- paste latency: key press -> the slot's text received by the focused window (median and
  95th percentile over 200 presses 30 ms apart, and 200 back to back), beside the floor
  measured in the same run: a bare program that grabs the key and sends Ctrl+V for a
  selection that another process (xclip) owns; the same into a window that carries a
  terminal's WM_CLASS (--terminal-class, konsole: Ctrl+Shift+V, and a terminal that does
  not read the clipboard before the paste);
- start: program start -> main window mapped (the hotkeys are grabbed before that; the
  probe checks that the key is held by then);
- resident memory when idle (VmRSS);
- wake-ups when idle: context switches of all its threads over 10 s.

Not a test: it prints figures and asserts nothing. Build first:
    cmake --preset linux && cmake --build build/linux -j2
    python3 tools/bench/linux_bench.py [--presses 200] [--idle-seconds 10]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "integration" / "common"))

import xdesktop  # noqa: E402
from expected import MAIN_CAPTION as TITLE  # noqa: E402

BUILD = ROOT / "build" / "linux"
VOSTREL = BUILD / "vostrel"
HELPERS = BUILD / "tests" / "integration" / "linux"
PROBE = HELPERS / "vostrel_bench_probe"
FLOOR = HELPERS / "vostrel_bench_floor"
KEY = "F2"


def latencies(env, presses, interval_ms, window_class=None):
    extra = [window_class] if window_class else []
    out = subprocess.run([str(PROBE), "latency", KEY, str(presses), str(interval_ms), *extra], env=env,
                         capture_output=True, text=True, timeout=600, check=True).stdout.split()
    values = [float(v) for v in out if v != "lost"]
    return values, len(out) - len(values)


def summary(values, lost):
    if not values:
        return "no paste arrived"
    ordered = sorted(values)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * len(ordered))) - 1)]
    text = f"median {statistics.median(ordered):6.3f} ms   p95 {p95:6.3f} ms   (n={len(ordered)}"
    return text + (f", lost {lost})" if lost else ")")


def thread_switches(pid):
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        for line in (task / "status").read_text().splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def rss_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def memory_kib(pid):
    """Pss and Private_Dirty: the share of the libraries it maps, and its own pages."""
    fields = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
        name, value = line.split(":", 1)
        fields[name] = int(value.split()[0])
    return fields.get("Pss", 0), fields.get("Private_Dirty", 0)


def end(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(200):
        if not Path(f"/proc/{pid}").exists() or "Z" in Path(f"/proc/{pid}/stat").read_text().split()[2]:
            return
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--presses", type=int, default=200)
    parser.add_argument("--interval-ms", type=int, default=30)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--terminal-class", default="konsole",
                        help="the WM_CLASS of the terminal series' window (empty: no such series)")
    args = parser.parse_args()
    for path in (VOSTREL, PROBE, FLOOR):
        if not path.exists():
            sys.exit(f"{path} is missing: build first (cmake --build build/linux -j2)")

    work = Path(tempfile.mkdtemp(prefix="vostrel-bench-"))
    try:
        run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(args, work):
    runtime = work / "run"
    runtime.mkdir(mode=0o700)
    app = work / "app"
    app.mkdir()
    shutil.copy2(VOSTREL, app / "vostrel")
    (app / "config.ini").write_text("[配置]\n热键1=113\n参数1=bench\n", "utf-8")

    with xdesktop.Xvfb(extra_args=["-noreset"]) as x:
        env = dict(os.environ, DISPLAY=x.display, XDG_RUNTIME_DIR=str(runtime))
        env.pop("WAYLAND_DISPLAY", None)
        print(f"Vostrel on X11 (Xvfb {x.display}), {os.cpu_count()} cores, "
              f"{args.presses} presses per series")

        # ---- the floor -------------------------------------------------------------------
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        owner.stdin.write(b"floor")
        owner.stdin.close()
        floor = subprocess.Popen([str(FLOOR), KEY], env=env, stdout=subprocess.PIPE, text=True)
        try:
            floor.stdout.readline()  # ready
            xdesktop.poll(lambda: xdesktop.Desktop(x.display).selection_owner("CLIPBOARD"),
                          what="xclip owning CLIPBOARD")
            floor_spaced = latencies(env, args.presses, args.interval_ms)
            floor_b2b = latencies(env, args.presses, 0)
        finally:
            xdesktop.stop_process(floor)
            xdesktop.stop_process(owner)

        # ---- start-up --------------------------------------------------------------------
        starts, held, pid = [], [], None
        for run in range(args.starts):
            if pid is not None:
                end(pid)
            out = subprocess.run([str(PROBE), "start", TITLE, KEY, "--", str(app / "vostrel")],
                                 env=env, capture_output=True, text=True, timeout=60,
                                 check=True).stdout.split()
            starts.append(float(out[0]))
            held.append(out[1] == "grabbed")
            pid = int(out[2])
        try:
            time.sleep(2)
            rss_started = rss_kib(pid)
            spaced = latencies(env, args.presses, args.interval_ms)
            b2b = latencies(env, args.presses, 0)
            if args.terminal_class:
                terminal_spaced = latencies(env, args.presses, args.interval_ms, args.terminal_class)
                terminal_b2b = latencies(env, args.presses, 0, args.terminal_class)
            time.sleep(2)
            rss_idle = rss_kib(pid)
            pss_idle, private_idle = memory_kib(pid)
            before = thread_switches(pid)
            time.sleep(args.idle_seconds)
            wakeups = thread_switches(pid) - before
            threads = len(list(Path(f"/proc/{pid}/task").iterdir()))
        finally:
            end(pid)

    print()
    print(f"paste latency, presses {args.interval_ms} ms apart")
    print(f"  vostrel  {summary(*spaced)}")
    print(f"  floor    {summary(*floor_spaced)}")
    if spaced[0] and floor_spaced[0]:
        print(f"  ratio    {statistics.median(spaced[0]) / statistics.median(floor_spaced[0]):.2f} x the floor (median)")
    print("paste latency, back to back")
    print(f"  vostrel  {summary(*b2b)}")
    print(f"  floor    {summary(*floor_b2b)}")
    if b2b[0] and floor_b2b[0]:
        print(f"  ratio    {statistics.median(b2b[0]) / statistics.median(floor_b2b[0]):.2f} x the floor (median)")
    if args.terminal_class:
        for title, series, floor_series in ((f"{args.interval_ms} ms apart", terminal_spaced, floor_spaced),
                                            ("back to back", terminal_b2b, floor_b2b)):
            print(f"paste latency into a window of class {args.terminal_class} (Ctrl+Shift+V), {title}")
            print(f"  vostrel  {summary(*series)}")
            if series[0] and floor_series[0]:
                print(f"  ratio    {statistics.median(series[0]) / statistics.median(floor_series[0]):.2f}"
                      " x the floor (median)")
    print(f"start -> hotkeys grabbed and window mapped: median {statistics.median(starts):.1f} ms "
          f"(runs: {', '.join(f'{s:.1f}' for s in starts)}; key held at map: "
          f"{'yes' if all(held) else 'NO'})")
    print(f"resident memory: {rss_started / 1024:.1f} MiB after start, "
          f"{rss_idle / 1024:.1f} MiB idle after {2 * args.presses} pastes "
          f"(of which its own pages {private_idle / 1024:.1f} MiB; Pss {pss_idle / 1024:.1f} MiB)")
    print(f"idle wake-ups: {wakeups} context switches in {args.idle_seconds:g} s "
          f"({wakeups / args.idle_seconds:.2f}/s over {threads} threads)")


if __name__ == "__main__":
    main()
