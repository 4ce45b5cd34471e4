"""Faults while config.ini is written: the program killed in the middle of its saves, a
full disk and a read-only file system. The file is always whole, and holds every key's
old or new value. And X errors on the program's own connections: dropped, on each one."""

import os
import random
import re
import signal
import subprocess
import time
import unittest

from linux_session import TEST_BIN, TIMEOUT, VostrelTestCase

# Written the way another editor might: the start-up save rewrites every line (hotkeys
# in decimal, no spaces around "="), ten writes in a row.
OLD = [f"热键{slot} = 0x{0x70 + slot:X}" for slot in range(1, 6)]
NEW = [f"热键{slot}={0x70 + slot}" for slot in range(1, 6)]
OLD_TEXTS = [f"参数{slot} = text {slot} 中文" for slot in range(1, 6)]
NEW_TEXTS = [f"参数{slot}=text {slot} 中文" for slot in range(1, 6)]


def old_config():
    lines = ["[配置]"]
    for slot in range(5):
        lines += [OLD[slot], OLD_TEXTS[slot]]
    return "\n".join(lines) + "\n"


def temporary_files(folder):
    return sorted(p.name for p in folder.iterdir() if re.fullmatch(r"config\.ini\.[0-9a-f]{12}\.tmp", p.name))


class KilledWhileSaving(VostrelTestCase):

    def check_whole(self, config, attempt):
        lines = config.read_text("utf-8").split("\n")
        self.assertEqual(lines[0], "[配置]", f"attempt {attempt}")
        self.assertEqual(lines[-1], "", f"attempt {attempt}: the last line is whole")
        body = lines[1:-1]
        self.assertEqual(len(body), 10, f"attempt {attempt}: {body}")
        for slot in range(5):
            self.assertIn(body[2 * slot], (OLD[slot], NEW[slot]), f"attempt {attempt}")
            self.assertIn(body[2 * slot + 1], (OLD_TEXTS[slot], NEW_TEXTS[slot]), f"attempt {attempt}")

    def test_a_kill_at_any_moment_of_the_saves_leaves_a_whole_file(self):
        s = self.session
        # How long a start takes here, to spread the kills over it.
        s.config.write_text(old_config(), "utf-8")
        started = time.monotonic()
        s.start_vostrel()
        span = time.monotonic() - started
        self.assertEqual(s.close_vostrel(), 0)
        self.assertEqual(s.config.read_text("utf-8"),
                         "[配置]\n" + "".join(f"{NEW[i]}\n{NEW_TEXTS[i]}\n" for i in range(5)))

        rng = random.Random(7)
        outcomes = {"old": 0, "mixed": 0, "new": 0}
        left = 0
        for attempt in range(100):
            s.config.write_text(old_config(), "utf-8")
            process = s.spawn_vostrel()
            time.sleep(rng.uniform(0, span * 1.2))
            process.send_signal(signal.SIGKILL)
            process.wait(TIMEOUT)
            self.check_whole(s.config, attempt)
            text = s.config.read_text("utf-8")
            changed = sum(line in text.split("\n") for line in NEW + NEW_TEXTS)
            outcomes["old" if changed == 0 else "new" if changed == 10 else "mixed"] += 1
            left += bool(temporary_files(s.app_dir))
        print(f"\n100 kills: {outcomes}; a temporary file was left {left} times", flush=True)

        # The next start removes what a killed write left, and finishes the saves.
        (s.app_dir / "config.ini.0123456789ab.tmp").write_text("[配置]\n热键1=", "utf-8")
        s.start_vostrel()
        self.assertEqual(temporary_files(s.app_dir), [])
        self.assertEqual(s.close_vostrel(), 0)
        self.check_whole(s.config, "after")
        self.assertEqual(sorted(p.name for p in s.app_dir.iterdir()), ["config.ini", "vostrel"])


class SmallFileSystem(VostrelTestCase):
    """The program's folder on a tmpfs of its own (mounted by the test; it needs root):
    full, then read-only. The start-up save is refused with the usual error, and the
    file keeps its bytes."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        s = self.session
        exe = s.exe.read_bytes()
        s.exe.unlink()
        # Room for the program and a little more; a filler takes the rest.
        size = (len(exe) // 4096 + 16) * 4096
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", str(s.app_dir)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest(f"no tmpfs here: {result.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", str(s.app_dir)])
        s.exe.write_bytes(exe)
        s.exe.chmod(0o755)
        s.config.write_text(old_config(), "utf-8")
        self.before = s.config.read_bytes()

    def refused_at_start(self):
        s = self.session
        s.start_vostrel_past_error()
        self.assertEqual(s.config.read_bytes(), self.before)
        self.assertEqual(temporary_files(s.app_dir), [])
        self.assertEqual(s.close_vostrel(), 0)
        self.assertEqual(s.config.read_bytes(), self.before)

    def test_a_full_disk(self):
        s = self.session
        fd = os.open(s.app_dir / "filler", os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(fd, b"\0" * 512) > 0:
                pass
        except OSError:
            pass   # full
        finally:
            os.close(fd)
        self.refused_at_start()

    def test_a_read_only_file_system(self):
        s = self.session
        subprocess.run(["mount", "-o", "remount,ro", str(s.app_dir)], check=True)
        self.refused_at_start()


class QuietConnections(VostrelTestCase):

    def test_errors_on_every_quietened_connection_are_dropped(self):
        """The clipboard's connection, then the primary selection's (made at the first
        Shift+Insert): errors on both stay quiet, those of any other connection reach the
        handler that was there before (Qt's), and so do the first one's once it is given
        back."""
        result = subprocess.run([str(TEST_BIN / "vostrel_x_errors")], env=self.session.env(), capture_output=True,
                                text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["1 quiet", "2 quiet", "3 heard", "1 heard after HearXErrors"])


if __name__ == "__main__":
    unittest.main()
