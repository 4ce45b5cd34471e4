"""The Windows zip (dist/vostrel-<version>-win64.zip, made by scripts/package.sh): unpacked
into a folder whose path holds spaces and Chinese characters, vostrel.exe started there
under Wine, a save writing config.ini beside it, and the hotkey pasting.

Exits with 77 (ctest: skipped) when the zip has not been built.
"""

import os
import subprocess
import sys
import unittest
from pathlib import Path

from winehost import IDC_BUTTON_SAVE, VK_F2, Session, config_entries

DIST = Path(os.environ.get("VOSTREL_DIST", Path(__file__).resolve().parents[3] / "dist"))
FOLDER = "下载 文件/Vostrel 工具 1"


class Zip(unittest.TestCase):

    def test_the_unpacked_program_runs_and_keeps_its_settings_beside_itself(self):
        [archive] = sorted(DIST.glob("vostrel-*-win64.zip"))
        version = archive.name[len("vostrel-"):-len("-win64.zip")]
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
