"""Hotkeys that paste: a registered hotkey pressed in another program puts its slot's text
there through the clipboard and Ctrl+V."""

import time
import unittest

from winehost import (IDC_BUTTON1, IDC_BUTTON3, IDC_BUTTON_SAVE, MAIN_CAPTION, MOD_CONTROL, TIMEOUT,
                      VK_F2, VK_F3, VK_F4, VostrelTestCase, config_entries, config_text,
                      ctrl_v_count, poll, stop_process)

# Per slot: the saved hotkey value, the keys that press it, the text.
SLOTS = [
    (0x0071, "F2", "hello, world"),
    (0x4031, "ctrl+1", "中文文本：你好！"),
    (0x8031, "alt+1", ""),
    (0xA041, "shift+alt+a", 'a "quoted" word'),
    (0x0074, "F5", "  spaced  "),
]


def paste_keys(keys):
    """The key events of the paste protocol in the order they reached the target, with
    WM_SYS* folded into WM_KEY*: the key-ups of 1, Alt and Shift, then Ctrl+V."""
    return [(kind.replace("sys", ""), vk) for kind, vk, _, _ in keys
            if vk in (0x31, 0x12, 0x10, 0x11, 0x56)]


class Paste(VostrelTestCase):

    def test_each_hotkey_pastes_its_slot_text_into_the_focused_program(self):
        s = self.session
        # Quoted in the file, as the profile service strips one pair of quotes on reading.
        s.write_config(config_text([(value, f'"{text}"') for value, _, text in SLOTS]))
        s.start_vostrel()
        s.start_target()
        expected = ""
        for value, keys, text in SLOTS:
            with self.subTest(keys=keys, text=text):
                before = s.keys()
                s.press_in_target(keys)
                expected += text
                s.wait_keys(lambda k, n=ctrl_v_count(before): ctrl_v_count(k) > n,
                            f"the Ctrl+V of {keys}")
                s.wait_target_text(expected)
                clip = s.clipboard()
                self.assertEqual(clip["unicode"], text)
                self.assertEqual(clip["bytes"], 2 * len(text) + 2, "the text and its zero")
                if keys == "F2":
                    # Whatever the hotkey: key-ups of 1, Alt and Shift (a Shift still held
                    # would make it Ctrl+Shift+V), then Ctrl down, V, Ctrl up.
                    self.assertEqual(paste_keys(s.keys()[len(before):]),
                                     [("up", 0x31), ("up", 0x12), ("up", 0x10), ("down", 0x11),
                                      ("down", 0x56), ("up", 0x56), ("up", 0x11)])

        # 1 alone is no hotkey (slot 3 has Alt+1): the target gets the key itself.
        s.press_in_target("1")
        expected += "1"
        s.wait_target_text(expected)

        # A text edited but not saved pastes as it is in the field.
        s.set_text(1, "edited")
        s.press_in_target("F2")
        expected += "edited"
        s.wait_target_text(expected)

    def test_a_hotkey_pastes_while_the_window_is_hidden_to_the_tray(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "from the tray")] + [(0, "")] * 4))
        s.start_vostrel()
        s.click(IDC_BUTTON1)  # 系统托盘
        s.wait_main_window(visible=False)
        s.desk.wait_no_window(MAIN_CAPTION)
        self.assertFalse(any(w["visible"] for w in s.inspect("process-windows")))
        s.start_target()
        s.press_in_target("F2")
        s.wait_target_text("from the tray")

    def test_a_hotkey_changed_and_saved_again_replaces_the_old_one(self):
        # The save unregisters a slot's identifier before registering it again, so the old
        # key is free at once and a reset frees the new one.
        s = self.session
        s.write_config(config_text([(VK_F2, "one")] + [(0, "")] * 4))
        s.start_vostrel()
        s.set_hotkey_word(1, VK_F3)
        s.click(IDC_BUTTON_SAVE)
        self.assertEqual([s.hotkey_free(0, VK_F2), s.hotkey_free(0, VK_F3)], [True, False])
        s.start_target()
        s.press_in_target("F3")
        s.wait_target_text("one")


class KeysChangedAfterAPaste(VostrelTestCase):
    """Use, then change keys through the window, then use again, as people use the program:
    every key and click goes through the X server. The pastes before the change leave
    whatever the program's own key events leave behind."""

    def start_and_paste(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "one"), (VK_F3, "two")] + [(0, "")] * 3))
        s.start_vostrel()
        s.start_target()
        s.press_in_target("F2")
        s.wait_target_text("one")
        s.press_in_target("F3")
        s.wait_target_text("onetwo")

    def save_on_screen(self, slots):
        """Clicks 保存 and waits until the file holds the five (hotkey, text) pairs."""
        s = self.session
        s.click_on_screen(IDC_BUTTON_SAVE)
        s.wait_config(config_entries(slots))

    def assert_keys(self, pastes, plain):
        """Each (key, text) of `pastes` pastes its text into the target, in turn; each
        (key, vk) of `plain` reaches the target as the key itself and pastes nothing."""
        s = self.session
        expected = s.target_text()
        for key, text in pastes:
            s.press_in_target(key)
            expected += text
            s.wait_target_text(expected)
        for key, vk in plain:
            before = s.keys()
            s.press_in_target(key)
            s.wait_keys(lambda k, n=len(before): ("down", vk, False, False) in k[n:],
                        f"{key} at the target")
            self.assertEqual(ctrl_v_count(s.keys()), ctrl_v_count(before), f"{key} pasted")
            self.assertEqual(s.target_text(), expected)

    def test_a_slot_moved_to_a_key_no_slot_held_pastes_with_it(self):
        s = self.session
        self.start_and_paste()
        s.type_hotkey(1, "F4", VK_F4)
        self.save_on_screen([(VK_F4, "one"), (VK_F3, "two")] + [(0, "")] * 3)
        self.assert_keys([("F4", "one"), ("F3", "two"), ("F4", "one")], [("F2", VK_F2)])

    def test_reset_then_save_gives_the_keys_back(self):
        s = self.session
        self.start_and_paste()
        s.click_on_screen(IDC_BUTTON3)  # 重置
        poll(lambda: s.hotkey_free(0, VK_F2) and s.hotkey_free(0, VK_F3), TIMEOUT,
             what="F2 and F3 released")
        self.save_on_screen([(VK_F2, "one"), (VK_F3, "two")] + [(0, "")] * 3)
        self.assert_keys([("F2", "one"), ("F3", "two")], [])

    def test_two_slots_swapped_paste_with_each_others_keys(self):
        # A registered key pressed in a hotkey field fires the hotkey instead: 重置 gives
        # the keys back first, as a person swapping two keys does.
        s = self.session
        self.start_and_paste()
        s.click_on_screen(IDC_BUTTON3)  # 重置
        poll(lambda: s.hotkey_free(0, VK_F2) and s.hotkey_free(0, VK_F3), TIMEOUT,
             what="F2 and F3 released")
        s.type_hotkey(1, "F3", VK_F3)
        s.type_hotkey(2, "F2", VK_F2)
        self.save_on_screen([(VK_F3, "one"), (VK_F2, "two")] + [(0, "")] * 3)
        self.assert_keys([("F2", "two"), ("F3", "one")], [])


class OwnPasteKeystroke(VostrelTestCase):

    def test_a_slot_on_ctrl_v_is_never_triggered_by_the_programs_own_paste(self):
        # Were slot 1 registered, every paste's Ctrl+V would fire it and paste again.
        s = self.session
        s.write_config(config_text([(0x4056, "loop"), (VK_F2, "once")] + [(0, "")] * 3))
        s.start_vostrel()
        self.assertTrue(s.hotkey_free(MOD_CONTROL, 0x56), "Ctrl+V is left to the user")
        s.start_target()
        s.press_in_target("F2")
        s.wait_target_text("once")
        # Idle from then on: no further Ctrl+V reaches the target while we look.
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            self.assertEqual(ctrl_v_count(s.keys()), 1)
            self.assertEqual(s.target_text(), "once")
            time.sleep(0.25)
        # The user's own Ctrl+V reaches the target and pastes what the slot left there.
        s.press_in_target("ctrl+v")
        s.wait_target_text("onceonce")


class Release(VostrelTestCase):

    def test_reset_releases_every_hotkey_and_a_save_registers_them_again(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "two"), (VK_F3, "three")] + [(0, "")] * 3))
        s.start_vostrel()
        self.assertEqual([s.hotkey_free(0, VK_F2), s.hotkey_free(0, VK_F3)], [False, False])
        self.assertEqual(s.click(IDC_BUTTON3), "done")  # 重置
        self.assertEqual([s.hotkey_free(0, VK_F2), s.hotkey_free(0, VK_F3)], [True, True])

        # F2 now reaches the focused program as a plain key, and nothing is pasted.
        s.start_target()
        s.press_in_target("F2")
        s.wait_keys(lambda k: ("down", VK_F2, False, False) in k, "F2 at the target")
        self.assertEqual(ctrl_v_count(s.keys()), 0)
        self.assertEqual(s.target_text(), "")

        s.click(IDC_BUTTON_SAVE)
        s.press_in_target("F2")
        s.wait_target_text("two")


class ClipboardHeld(VostrelTestCase):

    def test_a_held_clipboard_is_reported_nothing_is_typed_and_the_program_goes_on(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "abc")] + [(0, "")] * 4))
        s.start_vostrel()
        s.start_target()
        holder = s.hold_clipboard(600)

        s.press_in_target("F2")
        box = s.message_box()
        self.assertEqual(box["title"], "Vostrel")
        prefix = "Cannot open clipboard: "
        self.assertTrue(box["text"].startswith(prefix), box["text"])
        self.assertGreater(len(box["text"]), len(prefix), "the system's reason follows")
        self.assertTrue(box["icon"], "error icon")
        self.assertEqual([b["id"] for b in box["buttons"]], [1], "one OK button")
        self.assertEqual(ctrl_v_count(s.keys()), 0, "no keystroke sent")
        self.assertEqual(s.target_text(), "")

        s.press_ok()
        stop_process(holder)
        poll(lambda: holder.poll() is not None, TIMEOUT, what="the clipboard holder to end")
        s.press_in_target("F2")
        s.wait_target_text("abc")
        self.assertTrue(s.no_message_box())


if __name__ == "__main__":
    unittest.main()
