"""config.ini of the Linux program: what 保存 writes, what a start reads back and
registers at once, a write that is refused, and where the file is: beside the program
when a config.ini is there or its folder takes new files, else in the user's
configuration folder."""

import os
import unittest

from linux_session import (ERROR_CAPTION, MAIN_CAPTION, NOBODY, TIMEOUT, VostrelTestCase,
                           config_text, poll, stop_process)
from expected import PASTED_INTO_TEXT_FIELD  # noqa: E402 (its folder comes with linux_session)


class Save(VostrelTestCase):

    def test_save_writes_the_ten_keys_in_order_as_utf8_and_registers_them(self):
        s = self.session
        s.start_vostrel()
        s.type_hotkey(1, "F2")
        s.type_hotkey(2, "ctrl+1")
        s.type_hotkey(3, "shift+alt+a")
        s.type_hotkey(4, "F5")
        s.type_hotkey(4, "shift+F6")   # Shift alone is invalid: F6 alone (rules add nothing)
        s.set_text(1, "hello world")
        s.set_text(3, "")
        self.assertFalse(s.config.exists())
        s.save()
        s.wait_config(config_text([(113, "hello world"), (16433, "Edit2"), (41025, ""),
                                   (117, "Edit4"), (65, "Edit5")]))

        s.start_target()
        s.press("F2")
        s.wait_target_text("hello world")
        s.press("ctrl+1")
        s.wait_target_text("hello worldEdit2")
        s.press("F6")
        s.wait_target_text("hello worldEdit2Edit4")
        # Slot 5's A: the only A, so it is registered too.
        s.press("a")
        s.wait_target_text("hello worldEdit2Edit4Edit5")

    def test_equal_hotkeys_go_to_the_lowest_slot(self):
        s = self.session
        s.start_vostrel()
        s.save()  # every field holds A: slot 1 gets it, slots 2 to 5 are refused
        s.wait_config(config_text([(65, f"Edit{slot}") for slot in range(1, 6)]))
        s.start_target()
        s.press("a")
        s.wait_target_text("Edit1")

    def test_a_hotkey_pressed_in_the_program_pastes_into_its_own_field(self):
        s = self.session
        s.config.write_text(config_text([(113, "own")] + [(0, "")] * 4), "utf-8")
        s.start_vostrel()
        s.set_text(5, "")
        s.press("F2")     # Edit5 has the focus
        s.save()
        s.wait_config(config_text([(113, "own"), (0, ""), (0, ""), (0, ""), (0, "own")]))


class SwappedKeys(VostrelTestCase):

    def test_two_slots_swap_their_keys_through_the_window_in_one_save(self):
        # A key that a slot holds is taken by the grab before a field sees it. But a field
        # whose modifiers a check box changed shows a key typed alone with them, and the
        # grab of Ctrl+key does not take the key alone: so a field can be given another
        # slot's key. (A box changes only the fields whose modifiers change: ticked,
        # unticked and ticked again, it gives every field Ctrl.)
        ctrl = 0x4000
        texts = ["one", "two", "three", "four", "five"]
        keys = [ctrl | 0x71, ctrl | 0x72, ctrl | 0x75, ctrl | 0x76, ctrl | 0x77]
        s = self.session
        s.config.write_text(config_text(list(zip(keys, texts))), "utf-8")
        s.start_vostrel()
        s.desk.focus(s.main_window)
        for _ in range(3):
            s.click("CheckBox1")  # Ctrl
        s.type_hotkey(1, "F3")    # shown as Ctrl+F3, which slot 2 holds
        s.type_hotkey(2, "F2")    # shown as Ctrl+F2, which slot 1 holds
        s.save()
        s.wait_config(config_text(list(zip([keys[1], keys[0]] + keys[2:], texts))))

        s.start_target()
        s.press("ctrl+F3")
        s.wait_target_text("one")
        s.press("ctrl+F2")
        s.wait_target_text("onetwo")


class PastedText(VostrelTestCase):

    def test_a_pasted_text_keeps_its_first_line_and_the_save_goes_through(self):
        s = self.session
        s.config.write_text(config_text([(0x71 + slot, f"slot {slot}") for slot in range(5)]),
                            "utf-8")
        s.start_vostrel()
        for number, (pasted, kept) in enumerate(PASTED_INTO_TEXT_FIELD):
            with self.subTest(pasted=pasted):
                source = s.dir / f"clipboard-{number}"
                source.write_bytes(pasted.encode("utf-8"))
                s.spawn(f"clipboard {number}", ["xclip", "-quiet", "-selection", "clipboard",
                                                "-t", "UTF8_STRING", "-i", source])
                poll(lambda: s.desk.clipboard_text() == pasted, TIMEOUT,
                     what=f"{pasted!r} on the clipboard")
                # The case's number before the cursor: each save writes a text of its own.
                s.set_text(1, f"[{number}")
                s.press("ctrl+v")
                # Every slot is written: the text has no line break that the file refuses.
                s.save()
                s.wait_config(config_text([(0x71, f"[{number}{kept}")] +
                                          [(0x71 + slot, f"slot {slot}") for slot in range(1, 5)]))


class Restore(VostrelTestCase):

    def test_a_start_restores_the_slots_and_registers_them_at_once(self):
        s = self.session
        s.config.write_text(config_text([("0x71", "中文 text"), (0x4000 | 0x31, "ctrl one"),
                                         ("abc", ""), (65649, "x"), (0, "")]), "utf-8")
        s.start_target()
        s.start_vostrel()
        s.press_in_target("F2")
        s.wait_target_text("中文 text")
        s.press("ctrl+1")
        s.wait_target_text("中文 textctrl one")
        # Rewritten at once, the hotkeys in decimal; 65649 keeps its low 16 bits (F2),
        # which slot 1 holds already.
        s.wait_config(config_text([(113, "中文 text"), (16433, "ctrl one"), (0, ""),
                                   (113, "x"), (0, "")]))

    def test_a_config_ini_directory_is_no_settings_file(self):
        s = self.session
        s.config.mkdir()
        s.start_vostrel()
        s.start_target()
        s.press("a")
        s.wait_target_text("a")
        self.assertTrue(s.config.is_dir())


class RefusedWrite(VostrelTestCase):
    """Run as the user nobody, in a folder that only root may write to: the atomic
    replacement of config.ini cannot create its temporary file. (Root writes through any
    permission bits, so the program itself runs as another user.)"""

    other_user = True

    def test_a_refused_write_at_start_shows_one_error_and_the_window_opens(self):
        s = self.session
        s.config.write_text(config_text([(113, "one"), (114, "two"), (115, "three"),
                                         (0, ""), (0, "")]), "utf-8")
        before = s.config.read_bytes()
        # A config.ini beside the program is its file, even where it cannot be replaced.
        home = s.home_of(NOBODY)
        s.start_vostrel(user=NOBODY, wait=False, HOME=str(home))
        box = s.desk.wait_window(ERROR_CAPTION)
        x, y, width, height = s.desk.geometry(box)
        s.screenshot("refused-write", (x, y, width, height))
        self.assertEqual(s.desk.search(MAIN_CAPTION), [], "the window opens after the box")
        s.desk.focus(box)
        s.press("Return")
        s.wait_main_window()
        s.desk.wait_no_window(ERROR_CAPTION)
        self.assertEqual(s.config.read_bytes(), before)
        self.assertEqual(sorted(p.name for p in s.app_dir.iterdir()), ["config.ini", "vostrel"])

        # Slot 1 was registered before its write failed; slots 2 and 3 never were.
        s.start_target()
        s.press("F2")
        s.wait_target_text("one")
        s.press("F3")
        s.wait_target_log("press F3")
        self.assertEqual(s.target_text(), "one")
        self.assertFalse(home.joinpath(".config", "vostrel").exists())

    def test_a_refused_save_is_reported_and_the_program_goes_on(self):
        s = self.session
        # Neither the program's folder nor the user's configuration folder takes the file.
        closed = s.dir / "closed"
        closed.mkdir(mode=0o755)
        s.start_vostrel(user=NOBODY, XDG_CONFIG_HOME=str(closed))
        s.click("Button_Save")
        box = s.desk.wait_window(ERROR_CAPTION)
        s.desk.focus(box)
        s.press("Return")
        s.desk.wait_no_window(ERROR_CAPTION)
        self.assertFalse(s.config.exists())
        self.assertEqual(list(closed.iterdir()), [])
        self.assertIsNone(s.vostrel.poll(), "the program goes on")
        self.assertEqual(s.close_vostrel(), 0)


class SettingsPlace(VostrelTestCase):
    """The program runs as the user nobody with a home of its own: in a folder that only
    root may write to, or in one that is nobody's."""

    other_user = True

    def save_and_paste(self, hotkey, key, text):
        """Gives slot 1 a hotkey and a text, saves, and pastes them into the target."""
        s = self.session
        s.type_hotkey(1, key)
        s.set_text(1, text)
        s.save()
        s.wait_config(config_text([(hotkey, text)] + [(65, f"Edit{slot}") for slot in range(2, 6)]))
        s.start_target()
        s.press(key)
        s.wait_target_text(text)

    def test_an_installed_program_keeps_its_settings_in_the_users_folder(self):
        s = self.session
        home = s.home_of(NOBODY)
        xdg = s.home_of(NOBODY, "xdg 配置")
        for environment, folder, text in (({}, home / ".config", "in the home"),
                                          ({"XDG_CONFIG_HOME": str(xdg)}, xdg, "in XDG_CONFIG_HOME")):
            with self.subTest(folder=str(folder)):
                s.start_vostrel(user=NOBODY, HOME=str(home), **environment)
                self.assertFalse(folder.joinpath("vostrel").exists(), "made at the first save")
                s.config = folder / "vostrel" / "config.ini"
                self.save_and_paste(113, "F2", text)
                self.assertEqual(s.config.stat().st_uid, NOBODY.pw_uid)
                for made in {folder, s.config.parent} - {xdg}:
                    self.assertEqual(made.stat().st_mode & 0o777, 0o700, made)
                self.assertEqual(sorted(p.name for p in s.app_dir.iterdir()), ["vostrel"])
                self.assertEqual(s.close_vostrel(), 0)
                stop_process(s.target)
                s.target_file.unlink()

        # The next start reads the file there and registers its hotkey at once.
        s.start_vostrel(user=NOBODY, HOME=str(home))
        s.start_target()
        s.press("F2")
        s.wait_target_text("in the home")

    def test_a_folder_the_user_may_write_to_is_portable_use(self):
        s = self.session
        home = s.home_of(NOBODY)
        os.chown(s.app_dir, NOBODY.pw_uid, NOBODY.pw_gid)
        s.start_vostrel(user=NOBODY, HOME=str(home))
        self.save_and_paste(113, "F2", "beside")
        self.assertFalse(home.joinpath(".config", "vostrel").exists())
class HostileFiles(VostrelTestCase):
    """config.ini that is no regular file: it reads as if empty (the defaults), the save
    at start is refused with the usual error, and the window opens; the entry stays."""

    def start_past_the_refused_save(self):
        s = self.session
        s.start_vostrel_past_error()
        s.desk.wait_no_window(ERROR_CAPTION)

    def test_a_named_pipe_or_a_link_to_a_device_does_not_hold_up_the_start(self):
        for name, make, check in [
            ("named pipe", lambda path: os.mkfifo(path), lambda path: path.is_fifo()),
            ("link to /dev/zero", lambda path: path.symlink_to("/dev/zero"),
             lambda path: path.is_symlink() and os.readlink(path) == "/dev/zero"),
        ]:
            with self.subTest(name):
                s = self.session
                if s.vostrel is not None:
                    self.assertEqual(s.close_vostrel(), 0)
                    s.config.unlink()
                make(s.config)
                self.start_past_the_refused_save()
                self.assertTrue(check(s.config))
                # 保存 is refused the same way, and the program goes on.
                s.click("Button_Save")
                box = s.desk.wait_window(ERROR_CAPTION)
                s.desk.focus(box)
                s.press("Return")
                s.desk.wait_no_window(ERROR_CAPTION)
                self.assertTrue(check(s.config))
                self.assertEqual(sorted(p.name for p in s.app_dir.iterdir()), ["config.ini", "vostrel"])


class LongText(VostrelTestCase):

    def test_a_100000_character_text_from_the_windows_program_stays_whole(self):
        s = self.session
        text = ("长文本 long text, 中文 " * 6000)[:99999] + "末"
        content = config_text([(113, text), (0, ""), (0, ""), (0, ""), (0, "")], newline="\r\n")
        s.config.write_bytes(b"\xff\xfe" + content.encode("utf-16-le"))
        before = s.config.read_bytes()
        s.start_vostrel()
        self.assertEqual(s.close_vostrel(), 0)
        self.assertEqual(s.config.read_bytes(), before, "written back as it was, whole")

        s.start_vostrel()
        s.start_target()
        s.press("F2")
        s.wait_target_text(text)
        self.assertEqual(s.config.read_bytes(), before)


if __name__ == "__main__":
    unittest.main()
