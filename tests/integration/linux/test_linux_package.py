"""The Debian package of the Linux program (dist/vostrel_*.deb, made by
scripts/package.sh): installed with apt, started from /usr/bin by root (who may write to
/usr/bin) and then by an ordinary user, each with an empty home: each one's settings are
saved in that user's own configuration folder, none in /usr/bin, and the hotkey pastes;
then purged, leaving nothing of it behind but the users' settings.

Installs and removes a package on this machine: runs as root only, and only when the
package has been built. Otherwise it exits with 77 (ctest: skipped).
"""

import os
import pwd
import subprocess
import sys
import unittest
from pathlib import Path

from linux_session import NOBODY, ROOT, Session, config_text
from expected import VERSION  # noqa: E402 (found through linux_session's path)

DIST = Path(os.environ.get("VOSTREL_DIST", ROOT / "dist"))
INSTALLED = Path("/usr/bin/vostrel")
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]


def package_status():
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "vostrel"],
                            capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else "not-installed"


def run(*args):
    """Runs a command; fails the test with its output when it fails."""
    result = subprocess.run(list(args), capture_output=True, text=True,
                            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout + result.stderr


def purge():
    if package_status() != "not-installed":
        run(*APT, "purge", "vostrel")


class Package(unittest.TestCase):

    def setUp(self):
        [self.deb] = sorted(DIST.glob("vostrel_*.deb"))
        purge()  # a package left by an earlier run that did not finish
        self.addCleanup(purge)

    def test_install_run_as_a_user_and_purge(self):
        print(run("lintian", "--fail-on", "error", str(self.deb)), end="")
        run(*APT, "install", str(self.deb.resolve()))
        self.assertEqual(package_status(), "installed")
        # The version the window shows, nothing else.
        self.assertEqual(run("dpkg-query", "-W", "-f=${Version}", "vostrel"), VERSION)
        self.assertEqual(self.deb.name, f"vostrel_{VERSION}_{run('dpkg', '--print-architecture').strip()}.deb")
        files = run("dpkg", "-L", "vostrel").split()
        for expected in (str(INSTALLED), "/usr/share/applications/vostrel.desktop",
                         "/usr/share/icons/hicolor/48x48/apps/vostrel.png",
                         "/usr/share/man/man1/vostrel.1.gz", "/usr/share/doc/vostrel/copyright"):
            self.assertIn(expected, files)
        run("desktop-file-validate", "/usr/share/applications/vostrel.desktop")
        [metainfo] = [f for f in files if f.startswith("/usr/share/metainfo/")]
        run("appstreamcli", "validate", "--no-net", metainfo)

        s = Session("package", other_user=True, installed=INSTALLED)
        self.addCleanup(s.close)
        s.start()
        beside = INSTALLED.with_name("config.ini")
        # Root first (sudo vostrel): /usr/bin takes new files from root, but the settings
        # go to root's own folder.
        root_home = s.home_of(pwd.getpwuid(0), "root-home")
        # Each user has a runtime folder of their own (the single-instance lock's place).
        user_runtime, s.runtime = s.runtime, s.dir / "root-run"
        s.runtime.mkdir(mode=0o700)
        s.start_vostrel(HOME=str(root_home))
        s.config = root_home / ".config" / "vostrel" / "config.ini"
        s.type_hotkey(1, "F3")
        s.set_text(1, "root")
        s.save()
        root_settings = config_text([(114, "root")] + [(65, f"Edit{slot}") for slot in range(2, 6)])
        s.wait_config(root_settings)
        self.assertFalse(beside.exists(), "root's settings beside the program")
        self.assertEqual(s.close_vostrel(), 0)
        s.runtime = user_runtime

        home = s.home_of(NOBODY)
        s.start_vostrel(user=NOBODY, HOME=str(home))
        s.config = home / ".config" / "vostrel" / "config.ini"
        self.assertFalse(s.config.parent.exists(), "the folder is made at the first save")
        s.type_hotkey(1, "F2")
        s.set_text(1, "installed")
        s.save()
        s.wait_config(config_text([(113, "installed")] +
                                  [(65, f"Edit{slot}") for slot in range(2, 6)]))
        for folder in (home / ".config", s.config.parent):
            self.assertEqual(folder.stat().st_mode & 0o777, 0o700, folder)
            self.assertEqual(folder.stat().st_uid, NOBODY.pw_uid, folder)
        self.assertFalse(beside.exists())
        self.assertEqual((root_home / ".config" / "vostrel" / "config.ini").read_text("utf-8"),
                         root_settings, "root's settings are root's alone")
        s.start_target()
        s.press("F2")
        s.wait_target_text("installed")
        self.assertEqual(s.close_vostrel(), 0)

        run(*APT, "purge", "vostrel")
        self.assertEqual(package_status(), "not-installed")
        left = []
        for name in files:
            path = Path(name)
            if path == Path("/"):  # listed as "/."
                continue
            if not path.exists() and not path.is_symlink():
                continue
            # A folder that stays must be another package's (/usr/share/icons/hicolor...).
            if not path.is_dir() or subprocess.run(["dpkg-query", "-S", name],
                                                   capture_output=True).returncode != 0:
                left.append(name)
        self.assertEqual(left, [])
        self.assertTrue(s.config.exists(), "the user's settings stay")


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: installing a package needs root")
        sys.exit(77)
    if not list(DIST.glob("vostrel_*.deb")):
        print(f"skipped: no package in {DIST} (scripts/package.sh makes it)")
        sys.exit(77)
    unittest.main(verbosity=2)
