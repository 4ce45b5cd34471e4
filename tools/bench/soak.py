#!/usr/bin/env python3
"""Soak: many hotkey presses into the integration tests' paste target, for each program
(the Linux program natively, vostrel.exe under Wine), five slots with five different
texts taking turns, so that every paste differs from the one before.

    python3 tools/bench/soak.py [--count 10000] [--programs linux win32]
                                [--press hold|tap] [--target-round 1000] [--no-build]

Each press goes through XTest: the hotkey's modifiers and key down, and, with --press
hold (the default), up again once the paste has arrived, as a person lets go of a
hotkey after its text appears; with --press tap, up at once, before the program can
answer. The next press follows when the paste has arrived and the target sees no key
down any more (the program's Ctrl+V is separate key events; a hotkey pressed before its
Ctrl is up comes with Ctrl), or after --wait seconds (without a paste, it counts as lost). Then each press's paste is judged against the text of its slot:
  lost        nothing arrived;
  duplicated  the slot's text arrived more than once;
  wrong       anything else (another text, a cut text, a stale clipboard).
Prints the counts (they should all be 0), the time per paste, and the private memory
(Private_Clean + Private_Dirty of /proc/PID/smaps_rollup) of the Linux program after 100
pastes and after the last one. For vostrel.exe it prints the same of the Wine process
that runs it (Wine's own memory included).

The Linux target records every key and every paste it receives ("paste <hex>" in its
log). The Windows target records every key, the length of its text at every change and
the whole text; it is started
anew every --target-round presses, so that its edit control stays small.

Not a test: it prints figures and judges nothing.
"""

import argparse
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "integration" / "linux"))
sys.path.insert(0, str(ROOT / "tests" / "integration" / "win32"))

import linux_session  # noqa: E402
import winehost  # noqa: E402
from xdesktop import XTestKeys, poll, stop_process  # noqa: E402

# (hotkey word as saved: key code, Shift 0x2000, Ctrl 0x4000, Alt 0x8000; the keys to press;
# the text). Chinese, a character outside the BMP, a quote inside, a longer line.
SLOTS = [
    (0x71, ["F2"], "alpha"),
    (0x72, ["F3"], "你好，世界"),
    (0x4000 | 0x31, ["Control_L", "1"], "😀 ü \"quoted\" inside"),
    (0x2000 | 0x73, ["Shift_L", "F4"], "0123456789" * 8),
    (0x8000 | 0x35, ["Alt_L", "5"], "ω tail."),
]
MEMORY_EARLY = 100


class Tail:
    """The lines appended to a file since the last call."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""

    def lines(self):
        try:
            with open(self.path, "rb") as file:
                file.seek(self.offset)
                data = file.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        data = self.partial + data
        *complete, self.partial = data.split(b"\n")
        return [line.decode("utf-8") for line in complete]


def private_kib(pid):
    """(Private_Clean + Private_Dirty, Private_Dirty) in KiB. The clean part is mostly the
    libraries' pages that no other process maps at the time: it changes when another Qt
    program starts or ends; the dirty part is the program's own (heap, stacks, data)."""
    fields = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
        name, value = line.split(":", 1)
        fields[name] = int(value.split()[0])
    dirty = fields.get("Private_Dirty", 0)
    return fields.get("Private_Clean", 0) + dirty, dirty


class HeldKeys:
    """The keys held down, as the target saw them: "press X" / "release X" on Linux,
    "down|sysdown|up|sysup <vk> ..." on Windows. The program sends its Ctrl+V as separate
    key events; the paste can arrive before its Ctrl is up, and a hotkey pressed then
    would come with Ctrl. So the next press waits until the keyboard is idle again, as
    a person's next press would be."""

    def __init__(self):
        self.held = set()

    def update(self, line):
        kind, _, key = line.partition(" ")
        key = key.split()[0] if key else ""
        if kind in ("press", "down", "sysdown"):
            self.held.add(key)
        elif kind in ("release", "up", "sysup"):
            self.held.discard(key)


class Tally:
    def __init__(self):
        self.ok = self.lost = self.duplicated = self.wrong = 0
        self.busy = 0             # pastes after which the keyboard stayed busy too long
        self.examples = []

    def judge(self, index, expected, got):
        """got: the texts that arrived for press `index` (one per paste)."""
        if got == [expected]:
            self.ok += 1
            return
        if not got:
            self.lost += 1
        elif len(got) > 1 and all(text == expected for text in got):
            self.duplicated += 1
        else:
            self.wrong += 1
        if len(self.examples) < 5:
            self.examples.append(f"press {index + 1}: expected {expected!r}, got {got!r}")

    def report(self, name, count, seconds, memory):
        print(f"\n{name}: {count} presses in {seconds:.0f} s ({1000 * seconds / count:.1f} ms "
              f"per press and paste)")
        print(f"  pasted right {self.ok}, lost {self.lost}, duplicated {self.duplicated}, "
              f"wrong {self.wrong}")
        if self.busy:
            print(f"  {self.busy} times a key stayed down after the paste for the whole wait")
        for example in self.examples:
            print("   ", example)
        for label, (private, dirty) in memory:
            print(f"  {label}: {private} KiB (of which Private_Dirty {dirty} KiB)")
        if len(memory) == 2:
            (_, (first, first_dirty)), (_, (last, last_dirty)) = memory
            print(f"  growth: {last - first:+d} KiB (Private_Dirty {last_dirty - first_dirty:+d} KiB)")


def progress(name, done, count, started, pid=None):
    if done % 1000 == 0 or done == count:
        memory = ""
        if pid is not None:
            private, dirty = private_kib(pid)
            memory = f", private memory {private} KiB (dirty {dirty} KiB)"
        print(f"  {name}: {done}/{count} presses, {time.monotonic() - started:.0f} s{memory}",
              flush=True)


# ---- the Linux program -------------------------------------------------------------------------

def soak_linux(count, wait, tap):
    session = linux_session.Session("soak")
    try:
        session.start()
        session.config.write_text(linux_session.config_text(
            [(value, text) for value, _, text in SLOTS]), "utf-8")
        session.start_vostrel()
        session.start_target()
        pid = session.vostrel.pid
        log = Tail(session.target_log_file)
        keys = XTestKeys(session.desk.display, repeat=False)
        tally, memory, down = Tally(), [], HeldKeys()
        started = time.monotonic()
        try:
            for index in range(count):
                _, combination, text = SLOTS[index % len(SLOTS)]
                keys.down(combination)
                if tap:
                    keys.up(combination)
                pastes = []

                def read():
                    for line in log.lines():
                        if line.startswith("paste"):
                            pastes.append(line)
                        else:
                            down.update(line)
                    return pastes
                try:
                    poll(read, wait, interval=0.001)
                except AssertionError:
                    pass
                if not tap:
                    keys.up(combination)
                try:
                    poll(lambda: read() and not down.held, wait, interval=0.001)
                except AssertionError:
                    if pastes:
                        tally.busy += 1
                got = [bytes.fromhex(line[6:]).decode("utf-8", "replace")
                       if line.startswith("paste ") else "<refused>" for line in pastes]
                tally.judge(index, text, got)
                if not got and (session.vostrel.poll() is not None
                                or session.target.poll() is not None):
                    print(f"  press {index + 1}: the program or the target has ended; stopping")
                    count = index + 1
                    break
                if index + 1 == MEMORY_EARLY or index + 1 == count:
                    memory.append((f"private memory after {index + 1} pastes", private_kib(pid)))
                progress("Linux", index + 1, count, started, pid)
        finally:
            keys.close()
        seconds = time.monotonic() - started
        # Pastes that came after the last press was judged.
        late = [line for line in log.lines() if line.startswith("paste")]
        if late:
            tally.wrong += len(late)
            tally.examples.append(f"{len(late)} paste(s) after the last press")
        if session.vostrel.poll() is not None:
            print(f"  the program ended (exit code {session.vostrel.returncode})")
        tally.report(f"Linux program ({linux_session.VOSTREL})", count, seconds, memory)
    finally:
        session.close()


# ---- vostrel.exe under Wine --------------------------------------------------------------------

class WineTarget:
    """The Windows paste target, started anew for every round of presses."""

    def __init__(self, session, round_index):
        self.session = session
        self.text_file = session.dir / f"target-{round_index}.txt"
        self.times = Tail(session.dir / f"times-{round_index}.txt")
        self.keys = Tail(session.dir / f"keys-{round_index}.txt")
        self.down = HeldKeys()
        self.process = session.spawn("target", [winehost.TARGET_EXE,
                                                winehost.winpath(self.text_file), "--times",
                                                winehost.winpath(self.times.path), "--keys",
                                                winehost.winpath(self.keys.path)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        session.target_window = session.desk.wait_window(session.TARGET_CAPTION, session.TIMEOUT)
        session.focus_target()
        self.length = 0           # of the text, in UTF-16 code units
        self.bounds = [0]         # the text's length after each press of this round

    def read(self):
        for line in self.times.lines():
            self.length = int(line.split()[0])
        for line in self.keys.lines():
            self.down.update(line)

    def wait_text(self, length, wait):
        """Waits until the text is `length` long."""
        def reached():
            self.read()
            return self.length >= length
        try:
            poll(reached, wait, interval=0.001)
        except AssertionError:
            pass

    def wait_idle(self, wait):
        """Waits until no key is down; then ends the press's piece of the text. Returns False
        when a key stayed down after a paste."""
        def idle():
            self.read()
            return not self.down.held
        try:
            poll(idle, wait, interval=0.001)
            result = True
        except AssertionError:
            result = self.length == self.bounds[-1]
        self.bounds.append(self.length)
        return result

    def pieces(self):
        """What each press of this round added to the text."""
        def text():
            try:
                return self.text_file.read_bytes().decode("utf-8").encode("utf-16-le")
            except FileNotFoundError:
                return b""
        poll(lambda: len(text()) // 2 >= self.length, winehost.TIMEOUT,
             what="the target's text file")
        units = text()
        return [units[2 * a:2 * b].decode("utf-16-le", "replace")
                for a, b in zip(self.bounds, self.bounds[1:])]

    def stop(self):
        stop_process(self.process)
        self.session.processes.remove(("target", self.process))


def split_repeats(piece, text):
    """A piece as the list of pastes it holds when it is the text repeated, else as is."""
    if piece and text and len(piece) % len(text) == 0 and piece == text * (len(piece) // len(text)):
        return [text] * (len(piece) // len(text))
    return [piece] if piece else []


def soak_win32(count, wait, round_size, tap):
    session = winehost.Session("soak")
    try:
        session.start()
        session.write_config(winehost.config_text([(value, text) for value, _, text in SLOTS]))
        session.start_vostrel()
        wine_pid = session.vostrel.pid
        with open(f"/proc/{wine_pid}/cmdline", "rb") as file:
            runs_exe = b"vostrel.exe" in file.read()
        keys = XTestKeys(session.desk.display, repeat=False)
        tally, memory = Tally(), []
        started = time.monotonic()
        try:
            done = 0
            while done < count:
                target = WineTarget(session, done // round_size)
                first = done
                try:
                    while done < count and done - first < round_size:
                        _, combination, text = SLOTS[done % len(SLOTS)]
                        keys.down(combination)
                        if tap:
                            keys.up(combination)
                        target.wait_text(target.length + len(text.encode("utf-16-le")) // 2, wait)
                        if not tap:
                            keys.up(combination)
                        if not target.wait_idle(wait):
                            tally.busy += 1
                        done += 1
                        if target.bounds[-1] == target.bounds[-2] and (
                                session.vostrel.poll() is not None
                                or target.process.poll() is not None):
                            print(f"  press {done}: the program or the target has ended; "
                                  "stopping")
                            count = done
                            break
                        if runs_exe and (done == MEMORY_EARLY or done == count):
                            memory.append((f"Wine process's private memory after {done} "
                                           "pastes", private_kib(wine_pid)))
                        progress("Wine", done, count, started, wine_pid if runs_exe else None)
                    for offset, piece in enumerate(target.pieces()):
                        text = SLOTS[(first + offset) % len(SLOTS)][2]
                        tally.judge(first + offset, text, split_repeats(piece, text))
                finally:
                    target.stop()
        finally:
            keys.close()
        seconds = time.monotonic() - started
        version = subprocess.run([winehost.WINE, "--version"], capture_output=True,
                                 text=True).stdout.strip()
        tally.report(f"vostrel.exe under {version} ({winehost.VOSTREL_EXE})", count, seconds,
                     memory)
    finally:
        session.close()


def build(programs):
    if "linux" in programs:
        subprocess.run(["cmake", "--build", "--preset", "linux", "-j2", "--target", "vostrel",
                        "vostrel_paste_target"], cwd=ROOT, check=True)
    if "win32" in programs:
        subprocess.run(["cmake", "--build", "--preset", "win32", "-j2", "--target", "vostrel",
                        "vostrel_target", "vostrel_inspect"], cwd=ROOT, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=10000, help="presses per program")
    parser.add_argument("--programs", nargs="+", choices=["linux", "win32"],
                        default=["linux", "win32"])
    parser.add_argument("--wait", type=float, default=10.0,
                        help="seconds to wait for a paste before it counts as lost")
    parser.add_argument("--target-round", type=int, default=1000,
                        help="presses before the Windows target is started anew")
    parser.add_argument("--press", choices=["hold", "tap"], default="hold",
                        help="hold: the keys stay down until the paste has arrived, as a "
                        "person holds them; tap: all down and up at once, before the program "
                        "can answer")
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()
    if not args.no_build:
        build(args.programs)
    print(f"Soak: {args.count} presses ({args.press}) per program, slots 1-5 in turn: "
          + ", ".join(f"{'+'.join(keys)} -> {text[:12]!r}" for _, keys, text in SLOTS),
          flush=True)
    if "linux" in args.programs:
        soak_linux(args.count, args.wait, args.press == "tap")
    if "win32" in args.programs:
        soak_win32(args.count, args.wait, args.target_round, args.press == "tap")


if __name__ == "__main__":
    main()
