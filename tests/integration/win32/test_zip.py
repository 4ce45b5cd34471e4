"""The Windows zip (dist/vostrel-<version>-win64.zip, made by scripts/package.sh): named,
read-me and version resource with the version the window shows; unpacked into a folder
whose path holds spaces and Chinese characters, vostrel.exe started there under Wine, a
save writing config.ini beside it, and the hotkey pasting.

Exits with 77 (ctest: skipped) when the zip has not been built.
"""

import os
import struct
import subprocess
import sys
import unittest
from pathlib import Path

from winehost import IDC_BUTTON_SAVE, VK_F2, Session, config_entries
from expected import VERSION  # noqa: E402 (found through winehost's path)

DIST = Path(os.environ.get("VOSTREL_DIST", Path(__file__).resolve().parents[3] / "dist"))
FOLDER = "下载 文件/Vostrel 工具 1"


def fixed_file_version(exe):
    """The file and product versions of an executable's version resource (its fixed part,
    after the signature 0xFEEF04BD), as four numbers each."""
    at = exe.index(struct.pack("<I", 0xFEEF04BD))
    _, file_high, file_low, product_high, product_low = struct.unpack_from("<5I", exe, at + 4)
    return tuple((high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
                 for high, low in ((file_high, file_low), (product_high, product_low)))


class Zip(unittest.TestCase):

    def test_the_unpacked_program_runs_and_keeps_its_settings_beside_itself(self):
        [archive] = sorted(DIST.glob("vostrel-*-win64.zip"))
        version = archive.name[len("vostrel-"):-len("-win64.zip")]
        self.assertEqual(version, VERSION, "the version the window shows")
        names = subprocess.run(["unzip", "-Z1", str(archive)], capture_output=True, text=True,
                               check=True).stdout.split()
        self.assertEqual(sorted(names), ["README.txt", "vostrel.exe"], "the exe alone, no DLL")

        s = Session("zip", app_dir=FOLDER)
        self.addCleanup(s.close)
        subprocess.run(["unzip", "-q", str(archive), "-d", str(s.app_dir)], check=True)
        s.copy_exe = False
        s.start()

        readme = (s.app_dir / "README.txt").read_bytes()
        self.assertTrue(readme.startswith(b"\xef\xbb\xbf"), "UTF-8 with a byte-order mark")
        text = readme[3:].decode("utf-8")
        self.assertTrue(text.startswith(f"Vostrel {version} "), text[:40])
        self.assertNotIn("\n", text.replace("\r\n", ""), "Windows line ends")
        for needed in ("config.ini", "shell:startup", "开机自动启动", "Starting it with Windows"):
            self.assertIn(needed, text)

        # The version resource: the version as text, and in four numbers of 16 bits each
        # (major.minor.YYYYMMDD as major, minor, YYYY, MMDD).
        exe = (s.app_dir / "vostrel.exe").read_bytes()
        major, minor, date = VERSION.split(".")
        numbers = (int(major), int(minor), int(date[:4]), int(date[4:]))
        self.assertEqual(fixed_file_version(exe), (numbers, numbers))
        for name in ("FileVersion", "ProductVersion"):
            entry = (name + "\0").encode("utf-16-le")
            self.assertIn(entry, exe)
            value = exe[exe.index(entry) + len(entry):][:200]
            self.assertIn(VERSION.encode("utf-16-le") + b"\0\0", value, name)

        s.start_vostrel()
        s.set_hotkey_word(1, VK_F2)
        s.set_text(1, "从压缩包 from the zip")
        self.assertFalse(s.config.exists())
        s.click(IDC_BUTTON_SAVE)
        s.wait_config(config_entries([(113, "从压缩包 from the zip")] +
                                     [(65, f"Edit{slot}") for slot in range(2, 6)]))
        self.assertEqual(sorted(p.name for p in s.app_dir.iterdir()),
                         ["README.txt", "config.ini", "vostrel.exe"])
        s.start_target()
        s.press_in_target("F2")
        s.wait_target_text("从压缩包 from the zip")


if __name__ == "__main__":
    if not list(DIST.glob("vostrel-*-win64.zip")):
        print(f"skipped: no zip in {DIST} (scripts/package.sh makes it)")
        sys.exit(77)
    unittest.main(verbosity=2)
