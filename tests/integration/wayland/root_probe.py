"""What a command sees of the machine around it, as JSON on stdout: run by
test_debian13_root.py inside the Debian 13 root and outside it.

    python3 root_probe.py DISPLAY_NUMBER
"""

import errno
import json
import os
import socket
import sys


def connect(family, address):
    """'connected', or the name of the error that refused it."""
    try:
        with socket.socket(family, socket.SOCK_STREAM) as client:
            client.settimeout(5)
            client.connect(address)
        return "connected"
    except OSError as error:
        return errno.errorcode.get(error.errno, str(error))


def loopback():
    try:
        with socket.socket() as server:
            server.bind(("127.0.0.1", 0))
            server.listen()
            return connect(socket.AF_INET, server.getsockname())
    except OSError as error:
        return errno.errorcode.get(error.errno, str(error))


def sys_mounts():
    """(mount point, its options) of /sys and of every mount beneath it."""
    mounts = []
    with open("/proc/self/mountinfo") as info:
        for line in info:
            fields = line.split()
            point, options = fields[4], fields[5]
            if point == "/sys" or point.startswith("/sys/"):
                mounts.append((point, options.split(",")))
    return mounts


def open_files():
    files = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            files.append(os.readlink(f"/proc/self/fd/{fd}"))
        except OSError:
            pass
    return files


def main():
    display = sys.argv[1]
    with open("/proc/net/dev") as dev:
        interfaces = [line.split(":")[0].strip() for line in dev.readlines()[2:]]
    json.dump({
        "environ": dict(os.environ),
        "x_abstract": connect(socket.AF_UNIX, f"\0/tmp/.X11-unix/X{display}"),
        "x_path": os.path.exists(f"/tmp/.X11-unix/X{display}"),
        "sys_mounts": sys_mounts(),
        "interfaces": interfaces,
        "loopback": loopback(),
        "open_files": open_files(),
    }, sys.stdout)


if __name__ == "__main__":
    main()
