"""The web links: 软件更新, 查询小工具 and the tray menu's 关于 hand their addresses to the
shell, which the prefix has told to record them instead of starting a browser."""

import unittest

from winehost import (IDC_BUTTON1, IDC_BUTTON2, IDC_BUTTON_UPDATE, IDC_LABEL2, MAKER_HOST,
                      TOOLS_HOST, UPDATE_QUERY, VostrelTestCase)

SW_SHOWNORMAL = 1
UPDATE_ADDRESS = f"http://{MAKER_HOST}{UPDATE_QUERY}"
TOOLS_ADDRESS = f"http://{TOOLS_HOST}/"


def click(control):
    return lambda s: s.click(control)


def tray_about(s):
    x, y, _ = s.docked_icon()
    s.choose(s.open_tray_menu(x, y), "关于")


# What the user does, and the address that the shell is then asked to open.
LINKS = [
    ("软件更新", click(IDC_BUTTON_UPDATE), UPDATE_ADDRESS),
    ("查询小工具", click(IDC_BUTTON2), TOOLS_ADDRESS),
    ("关于 in the tray menu", tray_about, UPDATE_ADDRESS),
]


def window_state(s):
    """What a link must leave as it was: the main window (its caption, visibility, place,
    styles), the program's other windows on screen, and every control's text, visibility,
    state and place (so the page shown too). Not the foreground: the tray menu takes it."""
    info = s.inspect("window")
    main = {key: info[key] for key in ("title", "visible", "iconic", "style", "exstyle", "rect")}
    shown = sorted((w["class"], w["title"]) for w in s.inspect("process-windows")
                   if w["visible"])
    controls = {c["id"]: {key: c.get(key) for key in ("text", "visible", "enabled", "checked",
                                                      "hotkey", "rect")}
                for c in s.controls().values()}
    return main, shown, controls


class WebLinks(VostrelTestCase):
    tray = True  # for the menu item 关于

    def setUp(self):
        self.assertTrue(MAKER_HOST and TOOLS_HOST,
                        "the build's VOSTREL_MAKER_HOST and VOSTREL_TOOLS_HOST are not known")
        super().setUp()

    def test_each_link_opens_its_address_once_shown_or_hidden_and_changes_nothing(self):
        s = self.session
        # First start: no settings file, no hotkey registered.
        s.start_vostrel()
        self.assertEqual(s.controls()[IDC_LABEL2]["text"], MAKER_HOST + " ",
                         "the 关于 page shows the host of the update page")
        for hidden in (False, True):
            if hidden:
                s.click(IDC_BUTTON1)  # 系统托盘
                s.wait_main_window(visible=False)
            for name, action, address in LINKS:
                with self.subTest(link=name, hidden=hidden):
                    before = window_state(s)
                    earlier = len(s.opened())
                    action(s)
                    opened = s.wait_opened(earlier + 1)
                    self.assertEqual(opened[earlier:], [{"args": [address],
                                                         "show": SW_SHOWNORMAL}])
                    self.assertTrue(s.no_message_box())
                    self.assertEqual(window_state(s), before)
        self.assertEqual(len(s.opened()), 2 * len(LINKS), "one opening per click")
        self.assertFalse(s.config.exists(), "still no settings file")
        self.assertTrue(s.hotkey_free(0, 0x41), "still no hotkey registered")


if __name__ == "__main__":
    unittest.main()
