#!/usr/bin/env python3
"""Figures of the Linux program (build/linux/vostrel) on a private Xvfb display:

- paste latency: key press -> the slot's text received by the focused window (median and
  95th percentile over 200 presses 30 ms apart, and 200 back to back), beside the floor
  measured in the same run: a bare program that grabs the key and sends Ctrl+V for a
  selection that another process (xclip) owns; the same into a window that carries a
  terminal's WM_CLASS (--terminal-class, konsole: Ctrl+Shift+V, and a terminal that does
  not read the clipboard before the paste);
- paste latency under a window manager (openbox, which names the active window on the
  root): into the probe's window as above (and with the terminal's class), and into real
  applications: a GTK 3 text field (tests/integration/wayland/gtk_target.py
  with GDK_BACKEND=x11) and a terminal (xfce4-terminal running the tests' raw-mode reader,
  Ctrl+Shift+V), each noting the CLOCK_MONOTONIC time of the text's arrival; the key is
  pressed through XTest by the probe, which notes the time it sent it. The program (and,
  with --before PATH, another build of it, measured first in the same run) beside the floor
  with Ctrl+V, and Ctrl+Shift+V for the terminal;
- start: program start -> main window mapped (the hotkeys are grabbed before that; the
  probe checks that the key is held by then);
- resident memory when idle (VmRSS);
- wake-ups when idle: context switches of all its threads over 10 s.

Not a test: it prints figures and asserts nothing. Build first:
    cmake --preset linux && cmake --build build/linux -j2
    python3 tools/bench/linux_bench.py [--presses 200] [--idle-seconds 10] [--before PATH]
--before measures another build of the program (a copy of build/linux/vostrel made before a
change) into the real applications too, ahead of this one.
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
SYSTEM_PYTHON = "/usr/bin/python3"  # with python3-gi, for the GTK field
GTK_TARGET = ROOT / "tests" / "integration" / "wayland" / "gtk_target.py"
TERMINAL_READER = ROOT / "tests" / "integration" / "common" / "terminal_reader.py"
FIELD_TITLE = "Vostrel bench GTK field"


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
    parser.add_argument("--before", type=Path, help="another build of the program, measured first into the "
                        "real applications")
    parser.add_argument("--app-presses", type=int, default=100,
                        help="presses per series into the real applications (0: no such series)")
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

        applications = real_applications(args, x, env, work) if args.app_presses > 0 else None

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
    if applications is not None:
        print_applications(args, *applications)
    print(f"start -> hotkeys grabbed and window mapped: median {statistics.median(starts):.1f} ms "
          f"(runs: {', '.join(f'{s:.1f}' for s in starts)}; key held at map: "
          f"{'yes' if all(held) else 'NO'})")
    print(f"resident memory: {rss_started / 1024:.1f} MiB after start, "
          f"{rss_idle / 1024:.1f} MiB idle after {2 * args.presses} pastes "
          f"(of which its own pages {private_idle / 1024:.1f} MiB; Pss {pss_idle / 1024:.1f} MiB)")
    print(f"idle wake-ups: {wakeups} context switches in {args.idle_seconds:g} s "
          f"({wakeups / args.idle_seconds:.2f}/s over {threads} threads)")



class Arrivals:
    """A target's file of "<ns> <length>" lines: the time each change arrived."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        if not self.path.exists():
            return []
        return [tuple(int(v) for v in line.split()) for line in self.path.read_text().splitlines() if line.strip()]

    def length(self):
        lines = self.lines()
        return lines[-1][1] if lines else 0

    def at_length(self, length, since):
        """The time of the first change from line `since` on that made the text that long."""
        for at, size in self.lines()[since:]:
            if size >= length:
                return at
        return None


def target_latencies(desk, window, arrivals, presses, interval_ms, text_length, empty=False):
    """Activates the window through the window manager, then presses the key `presses`
    times, each after the last paste arrived (and `interval_ms` after the last press);
    the latencies in ms and the number lost. empty: a text field, emptied first (Ctrl+A,
    Delete), so that each series pastes into the same lengths of text."""
    desk.xdotool("windowactivate", "--sync", str(window), check=False)
    if empty:
        desk.xdotool("key", "ctrl+a", "Delete")
        xdesktop.poll(lambda: arrivals.length() == 0, what="the field emptied")
    presser = subprocess.Popen([str(PROBE), "press", KEY], env=desk.env(), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        assert presser.stdout.readline().strip() == "ready"
        values, lost = [], 0
        for _ in range(presses):
            since = len(arrivals.lines())
            wanted = arrivals.length() + text_length
            presser.stdin.write("\n")
            presser.stdin.flush()
            sent = int(presser.stdout.readline())
            deadline = time.monotonic() + 2
            at = None
            while at is None and time.monotonic() < deadline:
                at = arrivals.at_length(wanted, since)
                if at is None:
                    time.sleep(0.002)
            if at is None:
                lost += 1
            else:
                values.append((at - sent) / 1e6)
            time.sleep(interval_ms / 1000)
        return values, lost
    finally:
        presser.stdin.close()
        presser.wait(10)


def real_applications(args, x, env, work):
    """The GTK field and the terminal under openbox: each paster in turn (the build from
    --before, this build, the floor with Ctrl+V / Ctrl+Shift+V) into each of them."""
    desk = xdesktop.Desktop(x.display)
    app_env = dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1", GDK_BACKEND="x11",
                   XDG_CONFIG_HOME=str(work / "apps-config"))
    app_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    processes = [desk.start_window_manager(work / "wm-config")]
    try:
        field = Arrivals(work / "field.times")
        processes.append(subprocess.Popen([SYSTEM_PYTHON, str(GTK_TARGET), FIELD_TITLE, str(work / "field.text"),
                                           str(field.path)], env=app_env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        field_window = desk.wait_window(FIELD_TITLE)
        terminal = Arrivals(work / "terminal.times")
        ready = work / "terminal.ready"
        processes.append(subprocess.Popen(
            ["xfce4-terminal", "--disable-server", "--title", "Vostrel bench terminal", "-x", SYSTEM_PYTHON,
             str(TERMINAL_READER), str(work / "terminal.bytes"), str(ready), str(terminal.path)],
            env=app_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        xdesktop.poll(ready.exists, what="the terminal's reader")
        terminal_window = xdesktop.poll(
            lambda: (desk.xdotool("search", "--onlyvisible", "--class", "^Xfce4-terminal$", check=False).split()
                     or [None])[0], what="the terminal's window")

        def series(shift=None):
            """Each target's latencies; shift: the floor's, which sends Ctrl+V (False) or
            Ctrl+Shift+V (True) and is measured into the targets of that keystroke only."""
            measured = {}
            if shift is not True:
                measured["probe"] = latencies(env, args.app_presses, args.interval_ms)
                measured["field"] = target_latencies(desk, field_window, field, args.app_presses,
                                                     args.interval_ms, 5, empty=True)
            if shift is not False:
                if args.terminal_class:
                    measured["probe-terminal"] = latencies(env, args.app_presses, args.interval_ms,
                                                           args.terminal_class)
                measured["terminal"] = target_latencies(desk, terminal_window, terminal, args.app_presses,
                                                        args.interval_ms, 5)
            return measured

        programs = []
        for label, exe in ([("before", args.before)] if args.before else []) + [("program", VOSTREL)]:
            app = work / f"app-{label}"
            app.mkdir()
            shutil.copy2(exe, app / "vostrel")
            (app / "config.ini").write_text("[配置]\n热键1=113\n参数1=bench\n", "utf-8")
            program = subprocess.Popen([str(app / "vostrel")], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                desk.wait_window(TITLE)
                programs.append((label, series()))
            finally:
                end(program.pid)
                program.wait(10)

        floors = {}
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.stdin.write(b"floor")
        owner.stdin.close()
        try:
            xdesktop.poll(lambda: desk.selection_owner("CLIPBOARD"), what="xclip owning CLIPBOARD")
            for shift in (False, True):
                floor = subprocess.Popen([str(FLOOR), KEY, *(["shift"] if shift else [])], env=env,
                                         stdout=subprocess.PIPE, text=True)
                try:
                    floor.stdout.readline()  # ready
                    floors.update(series(shift))
                finally:
                    xdesktop.stop_process(floor)
        finally:
            xdesktop.stop_process(owner)
        wm = subprocess.run(["openbox", "--version"], capture_output=True, text=True).stdout.splitlines()
        terminal_version = subprocess.run(["xfce4-terminal", "--version"], capture_output=True,
                                          text=True).stdout.splitlines()
        return programs, floors, (wm[0] if wm else "openbox"), (terminal_version[0] if terminal_version else "")
    finally:
        for process in reversed(processes):
            xdesktop.stop_process(process)


def print_applications(args, programs, floors, wm, terminal_version):
    targets = [("probe", "the probe's window (Ctrl+V)"), ("field", "a GTK 3 field (Ctrl+V)"),
               ("probe-terminal", f"the probe's window of class {args.terminal_class} (Ctrl+Shift+V)"),
               ("terminal", f"{terminal_version or 'xfce4-terminal'} (Ctrl+Shift+V)")]
    for name, title in targets:
        if name not in floors:
            continue
        print(f"paste latency into {title} under {wm}, presses {args.interval_ms} ms apart")
        for label, values in programs:
            print(f"  {label:8} {summary(*values[name])}")
        print(f"  {'floor':8} {summary(*floors[name])}")
        for label, values in programs:
            if values[name][0] and floors[name][0]:
                print(f"  {label} / floor: {statistics.median(values[name][0]) / statistics.median(floors[name][0]):.2f}x"
                      " (medians)")


if __name__ == "__main__":
    main()
