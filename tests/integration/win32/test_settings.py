"""The settings file config.ini beside vostrel.exe: what a save writes, what a start reads
back, a pasted text, the file's encoding under a Chinese code page, and a file that cannot
be written."""

import unittest

from winehost import (ERROR_CAPTION, HOTKEYF_ALT, HOTKEYF_CONTROL, HOTKEYF_SHIFT,
                      IDC_BUTTON_SAVE, MAIN_CAPTION, MOD_CONTROL, TIMEOUT, VK_F2, VK_F3, VK_F4,
                      VK_F5, VK_F6, VostrelTestCase, config_entries, config_text, edit_id,
                      hex_text, hotkey_id, poll, winpath)
from expected import PASTED_INTO_TEXT_FIELD  # noqa: E402 (its folder comes with winehost)
from session import config_text as session_config_text  # noqa: E402


class Save(VostrelTestCase):

    def test_a_save_writes_the_ten_keys_in_order_in_utf16(self):
        s = self.session
        s.start_vostrel()
        # Slots 1 to 3 as a user fills them; 4 and 5 untouched (key A, "Edit4", "Edit5").
        s.set_hotkey_word(1, VK_F2)
        s.set_hotkey_word(2, (HOTKEYF_CONTROL << 8) | 0x31)
        s.set_hotkey_word(3, ((HOTKEYF_SHIFT | HOTKEYF_ALT) << 8) | 0x41)
        s.set_text(1, "你好，世界")
        s.set_text(2, "plain")
        s.set_text(3, "")
        self.assertFalse(s.config.exists())
        self.assertEqual(s.click(IDC_BUTTON_SAVE), "done")

        s.wait_config(config_entries([(113, "你好，世界"), (16433, "plain"), (41025, ""),
                                      (65, "Edit4"), (65, "Edit5")]))
        data = s.config.read_bytes()
        self.assertEqual(data[:2], b"\xff\xfe", "UTF-16LE byte-order mark")
        self.assertEqual(data[2:14].decode("utf-16-le"), "[配置]\r\n")
        # Registered as saved; slot 5's A is refused, as slot 4 holds it.
        self.assertFalse(s.hotkey_free(0, VK_F2))
        self.assertFalse(s.hotkey_free(MOD_CONTROL, 0x31))
        self.assertFalse(s.hotkey_free(0x4 | 0x1, 0x41))   # Shift+Alt+A
        self.assertFalse(s.hotkey_free(0, 0x41))

    def test_texts_with_outer_spaces_and_quotes_survive_a_restart(self):
        texts = ["  two leading spaces", "two trailing spaces  ", '"quoted"', "'single'",
                 ' "中文" ']
        s = self.session
        s.start_vostrel()
        for slot, text in enumerate(texts, start=1):
            s.set_text(slot, text)
        s.click(IDC_BUTTON_SAVE)
        poll(lambda: s.config.exists() and s.config.stat().st_size > 0, TIMEOUT,
             what="config.ini")
        self.assertEqual(s.close_vostrel(), 0)

        s.start_vostrel()
        for slot, text in enumerate(texts, start=1):
            with self.subTest(text=text):
                self.assertEqual(s.text(edit_id(slot)), text)


class SwappedKeys(VostrelTestCase):

    def test_two_slots_swap_their_keys_in_one_save(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "one"), (VK_F3, "two"), (VK_F4, "three"),
                                    (VK_F5, "four"), (VK_F6, "five")]))
        s.start_vostrel()
        s.set_hotkey_word(1, VK_F3)
        s.set_hotkey_word(2, VK_F2)
        s.click(IDC_BUTTON_SAVE)
        s.wait_config(config_entries([(VK_F3, "one"), (VK_F2, "two"), (VK_F4, "three"),
                                      (VK_F5, "four"), (VK_F6, "five")]))
        s.start_target()
        s.press_in_target("F2")
        s.wait_target_text("two")
        s.press_in_target("F3")
        s.wait_target_text("twoone")


class PastedText(VostrelTestCase):

    def test_a_pasted_text_keeps_its_first_line_and_the_save_goes_through(self):
        s = self.session
        others = [(VK_F3 + slot, f"slot {slot}") for slot in range(4)]
        s.write_config(config_text([(VK_F2, "slot 1")] + others))
        s.start_vostrel()
        origin = s.inspect("window")["client"]
        x, y, width, height = next(c for c in s.inspect("controls") if c["id"] == edit_id(1))["rect"]
        for number, (pasted, kept) in enumerate(PASTED_INTO_TEXT_FIELD):
            with self.subTest(pasted=pasted):
                s.inspect("set-clipboard", hex_text(pasted))
                # The case's number in the field, the cursor after it (a click right of the
                # text): each save writes a text of its own.
                s.set_text(1, f"[{number}")
                s.desk.focus(s.main_window)
                s.desk.click(origin[0] + x + width - 4, origin[1] + y + height // 2)
                s.press("ctrl+v")
                poll(lambda: s.text(edit_id(1)) != f"[{number}" or not kept, TIMEOUT,
                     what="the paste")
                self.assertEqual(s.text(edit_id(1)), f"[{number}{kept}")
                # Every slot is written: the text has no line break that the file refuses.
                s.click(IDC_BUTTON_SAVE)
                s.wait_config(config_entries([(VK_F2, f"[{number}{kept}")] + others))
                self.assertTrue(s.no_message_box())


class Restore(VostrelTestCase):

    def test_a_start_restores_the_fields_and_registers_at_once(self):
        s = self.session
        s.write_config(config_text([("0x71", "中文 text"), (0x4000 | 0x31, "ctrl one"),
                                    (0, ""), (0, ""), (0, "")]))
        s.start_vostrel()
        self.assertEqual(s.hotkey_word(1), VK_F2)
        self.assertEqual(s.hotkey_word(2), (HOTKEYF_CONTROL << 8) | 0x31)
        self.assertEqual(s.text(edit_id(1)), "中文 text")
        self.assertEqual(s.text(edit_id(2)), "ctrl one")
        # The start-up save rewrites every key, the hotkeys in decimal.
        s.wait_config(config_entries([(113, "中文 text"), (16433, "ctrl one"), (0, ""),
                                      (0, ""), (0, "")]))
        s.start_target()
        s.press_in_target("F2")
        s.wait_target_text("中文 text")
        s.press_in_target("ctrl+1")
        s.wait_target_text("中文 textctrl one")

    def test_hotkey_values_are_read_as_integers_and_rewritten_in_decimal(self):
        # Per row: the five values in the file, and what each slot holds after the start.
        rows = [
            (["0x71", "abc", "65649", "4294967295", "113x"], [113, 0, 113, 0, 0]),
            (["$72", "-2147483648", "0x80000073", "0x100000071", "0000000116"],
             [114, 0, 115, 0, 116]),
        ]
        for index, (values, expected) in enumerate(rows):
            with self.subTest(values=values):
                s = self.new_session(f"row{index}") if index else self.session
                s.write_config(config_text([(v, f"t{i}") for i, v in enumerate(values, 1)]))
                s.start_vostrel()
                self.assertEqual([s.hotkey_word(slot) for slot in range(1, 6)], expected)
                s.wait_config(config_entries([(v, f"t{i}") for i, v in enumerate(expected, 1)]))

    def test_a_file_with_only_the_section_gives_empty_slots_and_gets_every_key(self):
        s = self.session
        s.write_config("[配置]\r\n")
        s.start_vostrel()
        self.assertEqual([s.hotkey_word(slot) for slot in range(1, 6)], [0] * 5)
        self.assertEqual([s.text(edit_id(slot)) for slot in range(1, 6)], [""] * 5)
        s.wait_config(config_entries([(0, "")] * 5))


class ChineseCodePage(VostrelTestCase):
    """Under a Chinese legacy code page (936): a UTF-16LE file, which both programs keep in
    UTF-16LE, gives every slot; a UTF-8 file, as the Linux program makes a new one, is read
    in the code page, and its section is not found."""

    LOCALE = "zh_CN.GB18030"

    def make_session(self, name):
        session = super().make_session(name)
        env = session.env
        session.env = lambda **extra: env(**dict(dict(LANG=self.LOCALE, LC_ALL=self.LOCALE), **extra))
        return session

    SLOTS = [(VK_F2, "中文 一"), (VK_F3, "二 two"), (VK_F4, "三"), (VK_F5, "四"), (VK_F6, "五 😀")]

    def test_a_utf16_file_gives_every_slot(self):
        s = self.session
        for newline in ("\r\n", "\n"):
            with self.subTest(newline=newline):
                s.config.write_bytes(b"\xff\xfe" + session_config_text(self.SLOTS, newline).encode("utf-16-le"))
                s.start_vostrel()
                for slot, (value, text) in enumerate(self.SLOTS, start=1):
                    self.assertEqual(s.hotkey_word(slot), value)
                    self.assertEqual(s.text(edit_id(slot)), text)
                self.assertTrue(s.no_message_box())
                self.assertEqual(s.close_vostrel(), 0)
                self.assertEqual(s.config.read_bytes()[:2], b"\xff\xfe", "still UTF-16LE")

    def test_a_utf8_file_is_read_in_the_code_page_and_its_slots_are_not_found(self):
        s = self.session
        s.config.write_bytes(session_config_text(self.SLOTS, "\n").encode("utf-8"))
        s.start_vostrel()
        for slot in range(1, 6):
            self.assertEqual(s.hotkey_word(slot), 0)
            self.assertEqual(s.text(edit_id(slot)), "")
        # The start-up save adds a section of its own, named in the code page, beside the
        # file's UTF-8 one.
        poll(lambda: "[配置]".encode("gb18030") in s.config.read_bytes(), TIMEOUT,
             what="a section 配置 in code page 936")
        self.assertIn("[配置]".encode("utf-8"), s.config.read_bytes())


class Unwritable(VostrelTestCase):

    def test_a_settings_file_that_cannot_be_written_is_reported_and_the_window_opens(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "one"), (VK_F3, "two"), (0, ""), (0, ""),
                                    (0, "")]))
        before = s.config.read_bytes()
        # Read-only, as a user would make it; a process running as root writes through
        # that, so another program also keeps the file open and lets others only read it.
        s.set_readonly(s.config)
        s.hold_file(s.config, 600)

        s.start_vostrel(wait=False)
        box = s.message_box()
        self.assertEqual(box["title"], ERROR_CAPTION)
        self.assertEqual(box["text"], f"Unable to write to {winpath(s.config)}.")
        self.assertTrue(box["icon"], "error icon")
        self.assertEqual([b["id"] for b in box["buttons"]], [1], "one OK button")
        # The start-up save stopped at slot 1's first write: slot 1 registered, slot 2 not.
        self.assertFalse(s.hotkey_free(0, VK_F2))
        self.assertTrue(s.hotkey_free(0, VK_F3))

        s.press_ok()
        s.wait_main_window()
        self.assertEqual(s.inspect("window")["title"], MAIN_CAPTION)
        self.assertEqual([s.text(edit_id(slot)) for slot in (1, 2)], ["one", "two"])
        self.assertEqual(s.hotkey_word(2), VK_F3)
        self.assertEqual(s.config.read_bytes(), before)


if __name__ == "__main__":
    unittest.main()
