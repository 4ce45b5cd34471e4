"""Run inside a terminal: the terminal's input in raw mode, appended byte for byte to a file,
as a shell or an editor inside it would receive it (a Ctrl+V shows as the byte 0x16).

    terminal_reader.py OUTPUT READY [TIMES]   (READY is made once the terminal is in raw mode)

With TIMES, it also appends a line "<CLOCK_MONOTONIC ns> <bytes read so far>" to that file
on every read (for the benchmark)."""

import os
import sys
import time
import tty

tty.setraw(0)
open(sys.argv[2], "w").close()
times = open(sys.argv[3], "a", buffering=1) if len(sys.argv) > 3 else None
total = 0
with open(sys.argv[1], "ab", buffering=0) as out:
    while True:
        data = os.read(0, 4096)
        if not data:
            break
        if times is not None:
            total += len(data)
            times.write(f"{time.monotonic_ns()} {total}\n")
        out.write(data)
