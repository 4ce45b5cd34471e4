"""The Debian 13 root's `run` (scripts/debian13_root.sh) as a wall around the tests: a
command run there, as root, must not reach the desktop of whoever started the tests (an X
server, a session bus), must not write to the machine's /sys, and the root it uses must
not be removed under it by another test run's `ensure`.

Run as a script (ctest does): where the root cannot be entered, exits with 77 (skipped).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "common"))

from xdesktop import Xvfb, poll, stop_process  # noqa: E402

ROOT_SCRIPT = HERE.parents[2] / "scripts" / "debian13_root.sh"
PROBE = HERE / "root_probe.py"
PYTHON = "/usr/bin/python3"
WORK = Path(os.environ.get("VOSTREL_TEST_WORK", HERE.parents[2] / "build" / "linux" / "tests" /
                           "integration" / "wayland" / "work-debian13"))
SKIPPED = 77

# What a caller's desktop session has in its environment, and what the tests are given.
DESKTOP_VARIABLES = ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                     "XDG_RUNTIME_DIR", "SSH_AUTH_SOCK", "LD_LIBRARY_PATH", "VOSTREL_PROBE_UNSET")
TEST_VARIABLES = {"VOSTREL_PROBE_MARK": "passed in", "PYTHONDONTWRITEBYTECODE": "1"}
HOST_ONLY_PATH = "/opt/vostrel-host-only/bin"


def run_in_root(*command):
    return [str(ROOT_SCRIPT), "run", *map(str, command)]


class RootIsolation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb().start()
        cls.addClassCleanup(cls.x.stop)
        number = cls.x.display.lstrip(":")
        env = {name: value for name, value in os.environ.items() if name not in DESKTOP_VARIABLES}
        env.update(TEST_VARIABLES)
        env.update({
            "DISPLAY": cls.x.display,
            "XAUTHORITY": "/root/.Xauthority",
            "WAYLAND_DISPLAY": "wayland-0",
            "DBUS_SESSION_BUS_ADDRESS": "unix:abstract=/tmp/dbus-vostrelprobe",
            "XDG_RUNTIME_DIR": "/run/user/0",
            "SSH_AUTH_SOCK": "/tmp/ssh-vostrel/agent.1",
            "LD_LIBRARY_PATH": "/opt/vostrel-host-only/lib",
            "PATH": HOST_ONLY_PATH + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
        })
        cls.outside = cls.probe([PYTHON, PROBE, number], env)
        cls.inside = cls.probe(run_in_root(PYTHON, PROBE, number), env)
        cls.after = cls.probe([PYTHON, PROBE, number], env)

    @staticmethod
    def probe(command, env):
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise AssertionError(f"{command} failed ({done.returncode}): {done.stdout}{done.stderr}")
        return json.loads(done.stdout)

    def test_the_callers_x_server_is_out_of_reach(self):
        # The probe finds the server where it is: outside, by its abstract socket.
        self.assertEqual(self.outside["x_abstract"], "connected")
        self.assertNotEqual(self.inside["x_abstract"], "connected")
        self.assertFalse(self.inside["x_path"])

    def test_the_network_is_a_loopback_of_its_own_and_up(self):
        self.assertEqual(self.inside["interfaces"], ["lo"])
        self.assertEqual(self.inside["loopback"], "connected")

    def test_only_what_the_tests_need_comes_in_from_the_caller(self):
        environ = self.inside["environ"]
        for name in DESKTOP_VARIABLES:
            with self.subTest(name=name):
                self.assertNotIn(name, environ)
        for name, value in TEST_VARIABLES.items():
            with self.subTest(name=name):
                self.assertEqual(environ.get(name), value)
        self.assertNotIn(HOST_ONLY_PATH, environ["PATH"])
        for name in environ:
            with self.subTest(name=name):
                self.assertTrue(name in ("PATH", "HOME", "LANG", "TERM") or name.startswith(("VOSTREL_", "PYTHON")),
                                f"{name}={environ[name]} came in")

    def test_sys_and_every_mount_under_it_are_read_only(self):
        inside = dict(self.inside["sys_mounts"])
        # Nothing of the machine's /sys is lost, and the machine's own mounts are left as
        # they were.
        self.assertEqual(sorted(inside), sorted(dict(self.outside["sys_mounts"])))
        for point, options in inside.items():
            with self.subTest(point=point):
                self.assertIn("ro", options)
        self.assertEqual(self.after["sys_mounts"], self.outside["sys_mounts"])

    def test_the_command_holds_no_lock_of_the_cache(self):
        self.assertEqual([f for f in self.inside["open_files"] if "/var/cache/vostrel" in f], [])

    def test_the_commands_exit_code_is_runs(self):
        for code in (0, 1, 3):
            with self.subTest(code=code):
                done = subprocess.run(run_in_root("/bin/sh", "-c", f"exit {code}"), capture_output=True, timeout=120)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)


class RootInUse(unittest.TestCase):
    def lock_is_free(self, lock, mode):
        return subprocess.run(["flock", "-n", mode, str(lock), "true"]).returncode == 0

    def test_a_run_holds_its_root_shared_until_the_command_ends(self):
        root = Path(subprocess.run([ROOT_SCRIPT, "path"], capture_output=True, text=True, check=True).stdout.strip())
        lock = root.parent / "locks" / root.name
        WORK.mkdir(parents=True, exist_ok=True)
        folder = Path(tempfile.mkdtemp(prefix="root-lock-", dir=WORK))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        started, go = folder / "started", folder / "go"
        wait_for_go = (f"import pathlib, time\npathlib.Path({str(started)!r}).touch()\n"
                       f"while not pathlib.Path({str(go)!r}).exists(): time.sleep(0.05)\n")
        run = subprocess.Popen(run_in_root(PYTHON, "-c", wait_for_go))

        def end_run():
            # The command ends by itself once told to; a signal would end the script only.
            go.touch()
            try:
                run.wait(60)
            except subprocess.TimeoutExpired:
                stop_process(run)
        self.addCleanup(end_run)
        poll(started.exists, what="the command in the root to start")
        # An `ensure` that would remove this root cannot have it; another run can.
        self.assertFalse(self.lock_is_free(lock, "-x"))
        self.assertTrue(self.lock_is_free(lock, "-s"))
        go.touch()
        self.assertEqual(run.wait(60), 0)
        self.assertTrue(self.lock_is_free(lock, "-x"))


if __name__ == "__main__":
    entered = subprocess.run([ROOT_SCRIPT, "run", "/bin/true"], capture_output=True, text=True)
    if entered.returncode == SKIPPED:
        print(entered.stdout.strip())
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)
