"""Run inside a terminal: the terminal's input in raw mode, appended byte for byte to a file,
as a shell or an editor inside it would receive it (a Ctrl+V shows as the byte 0x16).

    terminal_reader.py OUTPUT READY   (READY is made once the terminal is in raw mode)"""

import os
import sys
import tty

tty.setraw(0)
open(sys.argv[2], "w").close()
with open(sys.argv[1], "ab", buffering=0) as out:
    while True:
        data = os.read(0, 4096)
        if not data:
            break
        out.write(data)
