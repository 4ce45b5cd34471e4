"""The tray icon of the Linux program in a real XFCE panel (xfce4-panel 4.18, Debian 12's
default desktop panel, with its status tray plugin), driven by real clicks on the icon
that the panel draws: the panel is a StatusNotifier host and shows the menu that the
item publishes. The open menu is kept as a screenshot (screenshots/xfce-tray-menu.png)."""

import subprocess
import unittest

import dbus

from linux_session import TIMEOUT, VostrelTestCase, config_text, poll
from xdesktop import stop_process


def icon_blue(r, g, b):
    """A pixel of the program icon's tile (a gradient from (74, 144, 226) to (22, 72, 160))
    or of the V on its key cap, and of nothing else on the panel."""
    return b - r > 100 and b - g > 60


# One panel along the top of the screen, holding only the status tray.
PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="24"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""
PANEL_HEIGHT = 32


class XfcePanel(VostrelTestCase):

    def setUp(self):
        super().setUp()
        s = self.session
        config = s.dir / "config-home" / "xfce4" / "xfconf" / "xfce-perchannel-xml"
        config.mkdir(parents=True)
        (config / "xfce4-panel.xml").write_text(PANEL_CONFIG, "utf-8")
        ready = s.dir / "bus-address"
        # The panel on a session bus of its own; its tray plugin owns the watcher's name.
        with (s.dir / "panel.err").open("wb") as errors:
            self.panel = subprocess.Popen(
                ["dbus-run-session", "--", "/bin/sh", "-c",
                 'printf %s "$DBUS_SESSION_BUS_ADDRESS" > "$0.tmp" && mv "$0.tmp" "$0" && '
                 'exec xfce4-panel --disable-wm-check', str(ready)],
                env=s.desk.env(XDG_CONFIG_HOME=str(s.dir / "config-home"), HOME=str(s.dir)),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                start_new_session=True)
        self.addCleanup(stop_process, self.panel)
        poll(lambda: ready.exists(), TIMEOUT, what="the panel's session bus")
        self.address = ready.read_text()
        bus = dbus.bus.BusConnection(self.address)
        self.addCleanup(bus.close)
        poll(lambda: bus.name_has_owner("org.kde.StatusNotifierWatcher"), TIMEOUT,
             what="the panel's status tray")
        s.config.write_text(config_text([(0x71, "xfce")] + [(0, "")] * 4), "utf-8")
        s.start_vostrel(DBUS_SESSION_BUS_ADDRESS=self.address)
        self.icon = poll(self.find_icon, TIMEOUT, what="the icon in the panel")

    def find_icon(self):
        """The centre of the program's icon in the panel, found by its colour."""
        width, height, data = self.session.desk.pixels((0, 0, 1280, PANEL_HEIGHT))
        points = [(i // 3 % width, i // 3 // width) for i in range(0, len(data) - 2, 3)
                  if icon_blue(*data[i:i + 3])]
        if len(points) < 50:
            return None
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def open_menu(self, screenshot=None):
        """A right click on the icon; returns the panel's menu window once it is shown."""
        s = self.session
        before = s.shown_windows()
        s.desk.click(*self.icon, button=3)
        found = s.wait_menu(before, min_height=60, what="the panel's menu for the icon")
        if screenshot:
            # Once it is drawn: its entries show more than the background's colours.
            rect = (found["abs_x"], found["abs_y"], found["width"], found["height"])
            poll(lambda: s.desk.distinct_colours(rect) > 4, TIMEOUT, what="the menu drawn")
            s.screenshot(screenshot, (0, 0, max(300, found["abs_x"] + found["width"] + 20),
                                      found["abs_y"] + found["height"] + 20))
        return found

    def choose(self, item, screenshot=None):
        self.session.click_menu_item(self.open_menu(screenshot), item)

    def test_clicks_on_the_icon_and_the_menu_it_publishes(self):
        s = self.session
        s.desk.focus(s.main_window)
        s.click("Button1")                      # 系统托盘
        s.wait_main_window(visible=False)
        # A left click (the panel's Activate) brings the window back.
        s.desk.click(*self.icon)
        s.wait_main_window()
        # A right click shows the program's menu, and its items work.
        self.choose("隐藏", screenshot="xfce-tray-menu")
        s.wait_main_window(visible=False)
        self.choose("显示")
        s.wait_main_window()
        self.choose("关于")
        poll(lambda: s.browser_log.exists(), TIMEOUT, what="the update page opened")
        s.wait_main_window()
        self.choose("退出")
        self.assertEqual(s.vostrel.wait(TIMEOUT), 0)
        poll(lambda: self.find_icon() is None, TIMEOUT, what="the icon gone from the panel")


if __name__ == "__main__":
    unittest.main()
