"""A private D-Bus session bus (dbus-daemon) for a test: the program and the commands
that talk to it meet there, and nothing of the machine's own session is reached."""

import subprocess

from xdesktop import stop_process


class SessionBus:
    """A dbus-daemon of its own; `address` is what DBUS_SESSION_BUS_ADDRESS takes."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True)
        # The daemon prints its address once it listens.
        self.address = self.process.stdout.readline().decode().strip()
        if not self.address:
            self.close()
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        if self.process.poll() is None:
            stop_process(self.process)
        self.process.stdout.close()
