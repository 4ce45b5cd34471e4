#!/usr/bin/env python3
"""Start time of the Linux program (build/linux/vostrel) with a large config.ini: program
start -> main window mapped, for a small file, for a file of the given size (default 5 MB)
whose bulk is another section (the settings store's share), and for one where slot 1's
text fills it (in UTF-8 and in UTF-16LE with its mark; the text field then lays out the
whole text). After the starts the file is checked to still hold the text whole.

Not a test: it prints figures and asserts nothing. Build first:
    cmake --preset linux && cmake --build build/linux -j2
    python3 tools/bench/large_settings.py [--megabytes 5] [--starts 5]
"""

import argparse
import os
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
from expected import MAIN_CAPTION  # noqa: E402

BUILD = ROOT / "build" / "linux"
VOSTREL = BUILD / "vostrel"
PROBE = BUILD / "tests" / "integration" / "linux" / "vostrel_bench_probe"
TITLE = MAIN_CAPTION


def config(text_chars, other_bytes=0):
    text = ("长文本 long text " * (text_chars // 14 + 1))[:text_chars]
    lines = ["[配置]", "热键1=113", f"参数1={text}"]
    for slot in range(2, 6):
        lines += [f"热键{slot}=0", f"参数{slot}=slot {slot}"]
    lines += ["[other]"] + [f"key{i}=value of another program's key {i:08}"
                            for i in range(other_bytes // 48)]
    return "\n".join(lines) + "\n", text


def starts(env, app, count):
    times = []
    for _ in range(count):
        out = subprocess.run([str(PROBE), "start", TITLE, "F2", "--", str(app / "vostrel")],
                             env=env, capture_output=True, text=True, timeout=120,
                             check=True).stdout.split()
        times.append(float(out[0]))
        pid = int(out[2])
        os.kill(pid, signal.SIGTERM)
        xdesktop.poll(lambda: not Path(f"/proc/{pid}").exists() or
                      "zombie" in Path(f"/proc/{pid}/status").read_text(), what="the program's end")
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=float, default=5.0)
    parser.add_argument("--starts", type=int, default=5)
    args = parser.parse_args()
    for path in (VOSTREL, PROBE):
        if not path.exists():
            sys.exit(f"{path} is missing: build first (cmake --build build/linux -j2)")
    work = Path(tempfile.mkdtemp(prefix="vostrel-bench-large-"))
    try:
        runtime = work / "run"
        runtime.mkdir(mode=0o700)
        app = work / "app"
        app.mkdir()
        shutil.copy2(VOSTREL, app / "vostrel")
        size = int(args.megabytes * 1000 * 1000)
        # Most characters of the text take 3 bytes in UTF-8 and 2 in UTF-16.
        mb = f"{args.megabytes:g} MB"
        cases = [("small file", "utf-8", config(20)),
                 (f"{mb} of other keys", "utf-8", config(20, size)),
                 (f"{mb} text, UTF-8", "utf-8", config(size * 14 // 20)),
                 (f"{mb} text, UTF-16LE", "utf-16", config(size // 2))]
        with xdesktop.Xvfb(extra_args=["-noreset"]) as x:
            env = dict(os.environ, DISPLAY=x.display, XDG_RUNTIME_DIR=str(runtime))
            env.pop("WAYLAND_DISPLAY", None)
            print(f"start -> main window mapped, {args.starts} starts each (Xvfb {x.display})")
            for name, encoding, (content, text) in cases:
                path = app / "config.ini"
                path.write_bytes(content.encode(encoding))   # "utf-16": little-endian with BOM here
                file_size = path.stat().st_size
                times = starts(env, app, args.starts)
                whole = f"参数1={text}" in path.read_bytes().decode(encoding)
                print(f"  {name:22} ({file_size / 1e6:5.2f} MB): median {statistics.median(times):7.1f} ms"
                      f"  (runs: {', '.join(f'{t:.0f}' for t in times)}; text whole after: "
                      f"{'yes' if whole else 'NO'})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
