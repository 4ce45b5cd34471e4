"""vostrel.exe starting, its main window, a second copy, and the end of the program."""

import collections
import signal
import unittest

from winehost import (CONTROL_IDS, IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON3, IDC_BUTTON_SAVE,
                      IDC_BUTTON_UPDATE, IDC_CHECKBOX1, MAIN_CAPTION, MOD_CONTROL, PREFIX,
                      TIMEOUT, VK_F2, VK_F3, WORK, VostrelTestCase, config_text, edit_id,
                      expected, hotkey_id, poll)

WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_THICKFRAME = 0x00010000, 0x00020000, 0x00040000
WS_EX_TOOLWINDOW = 0x80
SCREEN = (1280, 1024)

# The controls a test can see: every one but the pages, which are no windows here.
SHOWN = [name for name, row in expected.CONTROLS.items() if row["kind"] != "Page"]


def assert_layout(test, info, controls, scale, tolerance):
    """The window centred on the screen, and every control of the 96-dpi layout at `scale`
    in the client area, each number within `tolerance` pixels. Returns the controls."""
    x, y, w, h = info["rect"]
    test.assertLessEqual(abs((x + w / 2) - SCREEN[0] / 2), 2, "centred")
    test.assertLessEqual(abs((y + h / 2) - SCREEN[1] / 2), 2, "centred")
    for name in SHOWN:
        with test.subTest(control=name):
            test.assertIn(CONTROL_IDS[name], controls)
            got = controls[CONTROL_IDS[name]]["rect"]
            want = expected.window_rect(name)
            for value, at96 in zip(got, want):
                test.assertLessEqual(abs(value - at96 * scale), tolerance, (got, want))
    return controls


class FirstStart(VostrelTestCase):

    def test_window_caption_layout_and_defaults(self):
        s = self.session
        s.start_vostrel()
        info = s.inspect("window")
        self.assertEqual(info["title"], MAIN_CAPTION)
        self.assertEqual(info["client"][2:], list(expected.CLIENT_SIZE), "client area at 96 dpi")
        self.assertFalse(info["style"] & (WS_MAXIMIZEBOX | WS_THICKFRAME), "fixed size")
        self.assertTrue(info["style"] & WS_MINIMIZEBOX)
        controls = assert_layout(self, info, s.controls(), scale=1, tolerance=0)
        for name in SHOWN:
            with self.subTest(control=name):
                control = controls[CONTROL_IDS[name]]
                if expected.caption(name) is not None:
                    self.assertEqual(control["text"], expected.caption(name))
                shown = expected.CONTROLS[name]["visible"] == "1" and expected.page_of(name) != 2
                self.assertEqual(control["visible"], shown)
        for slot in range(1, 6):
            self.assertEqual(controls[hotkey_id(slot)]["hotkey"], 0x41, "key A, no modifier")
        for box in range(4):
            self.assertEqual(controls[IDC_CHECKBOX1 + box]["checked"], 0)

        # The application's own window stays hidden, without a taskbar presence.
        self.assertTrue(any(w["title"] == "" and not w["visible"] and w["exstyle"] & WS_EX_TOOLWINDOW
                            for w in s.inspect("process-windows")),
                        "a hidden application window with the tool-window style")

        # For the record (not checked here): look at it.
        s.screenshot("main-window", tuple(info["client"]))

        # Nothing is registered: the slots' key A is free for anybody.
        self.assertTrue(s.hotkey_free(0, 0x41))
        self.assertEqual(s.close_vostrel(), 0)
        self.assertFalse(s.config.exists(), "no settings file without a save")

    def test_a_directory_named_config_ini_is_no_settings_file(self):
        s = self.session
        s.config.mkdir()
        s.start_vostrel()
        controls = s.controls()
        self.assertEqual([controls[edit_id(i)]["text"] for i in range(1, 6)],
                         [f"Edit{i}" for i in range(1, 6)])
        self.assertEqual([controls[hotkey_id(i)]["hotkey"] for i in range(1, 6)], [0x41] * 5)
        self.assertTrue(s.hotkey_free(0, 0x41))
        self.assertEqual(s.close_vostrel(), 0)
        self.assertTrue(s.config.is_dir())


def ink_box(desk, rect):
    """Where a rectangle of the screen is drawn on: the bounding box (x, y, width, height,
    relative to the rectangle) of the pixels far from its most common colour, or None."""
    width, height, data = desk.pixels(rect)
    pixels = [data[i:i + 3] for i in range(0, width * height * 3, 3)]
    background = collections.Counter(pixels).most_common(1)[0][0]
    ink = [(i % width, i // width) for i, p in enumerate(pixels)
           if max(abs(a - b) for a, b in zip(p, background)) > 80]
    if not ink:
        return None
    xs, ys = [x for x, _ in ink], [y for _, y in ink]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


class PixelDensity(VostrelTestCase):
    """A screen of 144 dpi, in a copy of the prefix, so that the other tests keep 96."""

    DPI = 144
    SCALE = DPI / 96
    # Push buttons with captions, and how far inside a button its border and the focus
    # rectangle reach.
    BUTTONS = [IDC_BUTTON1, IDC_BUTTON_UPDATE, IDC_BUTTON2, IDC_BUTTON_SAVE, IDC_BUTTON3]
    FRAME = 5

    @classmethod
    def setUpClass(cls):
        cls.prefix = PREFIX.copy(WORK / f"wineprefix-{cls.DPI}dpi", dpi=cls.DPI)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.remove()

    def test_the_window_its_controls_and_their_text_scale_with_the_density(self):
        s = self.session
        s.start_vostrel()
        info = s.inspect("window")
        self.assertEqual(info["client"][2:], [780, 501], "520x334 at 96 dpi, times 1.5")
        # Each edge rounded to a whole pixel: within one pixel of the exact value.
        controls = assert_layout(self, info, s.controls(), scale=self.SCALE, tolerance=1)

        s.screenshot("main-window-144dpi", tuple(info["client"]))
        # The captions' text grows too, and stays inside its button: a 12-pixel font draws
        # these Chinese captions at most 11 pixels high, the same font at 18 pixels 15 to 16.
        left, top = info["client"][:2]
        for control in self.BUTTONS:
            with self.subTest(control=control, caption=controls[control]["text"]):
                bx, by, bw, bh = controls[control]["rect"]
                inside = (left + bx + self.FRAME, top + by + self.FRAME,
                          bw - 2 * self.FRAME, bh - 2 * self.FRAME)
                ink = ink_box(s.desk, inside)
                self.assertIsNotNone(ink, "the caption is drawn")
                ix, iy, iw, ih = ink
                self.assertTrue(13 <= ih <= 19, f"text {ih} pixels high: {ink}")
                self.assertTrue(ix > 0 and iy > 0 and ix + iw < inside[2] and iy + ih < inside[3],
                                f"the text {ink} clear of the button's frame {inside}")


class ModifierBoxes(VostrelTestCase):
    """The check boxes change the real hotkey controls, the way a user sees them."""

    def words(self):
        controls = self.session.controls()
        return [controls[hotkey_id(slot)]["hotkey"] for slot in range(1, 6)]

    def test_boxes_give_every_field_the_set_and_unticking_empties_them(self):
        s = self.session
        s.start_vostrel()
        s.set_hotkey_word(1, VK_F2)          # as if typed: the field still holds A
        s.click(IDC_CHECKBOX1)               # Ctrl
        self.assertEqual(self.words(), [0x0241] * 5)
        s.click(IDC_CHECKBOX1 + 2)           # Alt
        self.assertEqual(self.words(), [0x0641] * 5)
        s.click(IDC_CHECKBOX1 + 2)           # Alt off: Ctrl goes too
        self.assertEqual(self.words(), [0x0041] * 5)
        self.assertEqual(s.controls()[IDC_CHECKBOX1]["checked"], 1)
        s.set_hotkey_word(2, VK_F3)
        s.click(IDC_CHECKBOX1)               # Ctrl off: every set is empty already
        self.assertEqual(self.words(), [0x0041, VK_F3, 0x0041, 0x0041, 0x0041])

    def test_a_field_that_has_the_modifier_already_is_left_alone_and_ext_is_never_saved(self):
        s = self.session
        s.write_config(config_text([(0x4000 | VK_F2, "one"), (VK_F3, "two")] + [(0, "")] * 3))
        s.start_vostrel()
        s.set_hotkey_word(1, 0x0272)         # typed Ctrl+F3 into the field that holds Ctrl+F2
        s.click(IDC_CHECKBOX1)               # Ctrl: field 1's set does not change
        self.assertEqual(self.words()[:2], [0x0272, 0x0200 | VK_F3])
        s.click(IDC_CHECKBOX1 + 3)           # EXT: every set changes, the held keys come back
        self.assertEqual(self.words()[:2], [0x0A00 | VK_F2, 0x0A00 | VK_F3])
        s.click(IDC_BUTTON_SAVE)
        entries = s.config_entries()
        # Ext has no place in the value.
        self.assertIn(f"热键1={0x4000 | VK_F2}", entries)
        self.assertIn(f"热键2={0x4000 | VK_F3}", entries)


class OneCopy(VostrelTestCase):

    def test_a_second_start_ends_silently_and_the_first_keeps_its_hotkeys(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "first")] + [(0, "")] * 4))
        s.start_vostrel()
        s.start_target()
        self.assertEqual(s.run_vostrel_again(), 0)
        self.assertEqual(len(s.inspect("windows", MAIN_CAPTION)), 1, "one main window")
        self.assertTrue(s.no_message_box())
        s.press_in_target("F2")
        s.wait_target_text("first")

    def test_a_lock_that_cannot_be_taken_ends_the_start_silently(self):
        # The name is taken by an object of another kind: no mutex can be had under it.
        s = self.session
        s.write_config(config_text([(VK_F2, "never")] + [(0, "")] * 4))
        s.hold_event("Vostrel", 120)
        self.assertEqual(s.start_vostrel(wait=False).wait(TIMEOUT), 0)
        self.assertEqual(s.inspect("windows", MAIN_CAPTION), [])
        self.assertTrue(s.no_message_box())
        self.assertTrue(s.hotkey_free(0, VK_F2), "nothing registered")

    def test_a_start_after_the_first_copy_was_killed_proceeds(self):
        s = self.session
        first = s.start_vostrel()
        first.send_signal(signal.SIGKILL)
        first.wait(TIMEOUT)
        poll(lambda: "error" in s.inspect("window", check=False), TIMEOUT,
             what="the killed copy's window to go")
        s.start_vostrel()
        self.assertEqual(s.inspect("window")["title"], MAIN_CAPTION)


class Ending(VostrelTestCase):

    def test_closing_releases_every_hotkey_and_exits_zero(self):
        s = self.session
        s.write_config(config_text([(VK_F2, "a"), (VK_F3, "b"), (0x4000 | 0x31, "c"),
                                    (0, ""), (0, "")]))
        s.start_vostrel()
        held = [(0, VK_F2), (0, VK_F3), (MOD_CONTROL, 0x31)]
        self.assertEqual([s.hotkey_free(*combo) for combo in held], [False] * 3)
        self.assertEqual(s.close_vostrel(), 0)
        self.assertEqual([s.hotkey_free(*combo) for combo in held], [True] * 3)


if __name__ == "__main__":
    unittest.main()
