"""Pasting into real applications, not only into the tests' own target. Each one is given
the keyboard focus, then the hotkeys F2 (a Chinese text), F3 (a second text, appended) and
F2 again are pressed, each paste seen to arrive before the next key, and the application's
own read-back must hold the three texts in order:

- a GTK 3 text field (zenity --entry), which reads the CLIPBOARD selection as every GTK
  application does; read back from what it prints when Return is pressed;
- a Qt 5 text editor (FeatherPad) with a file: each paste seen by the "*" that marks the
  document changed in its title, then saved with Ctrl+S and the file read back;
- a browser (Firefox ESR, on the X display, with a fresh profile in the test's folder) on a
  page of the test's own, served from 127.0.0.1, with a focused textarea: the page sends the
  field's value on every input event to the test's server.

The GTK field is also given a hotkey with Ctrl and Shift held down by the test as a hand
holds it, until the text has arrived: the paste must let go of Shift first.

A text that reaches the clipboard in a form the application cannot read (a target it does
not ask for, the wrong encoding) or a missing Ctrl+V fails each of them."""

import http.server
import json
import re
import shutil
import subprocess
import threading
import unittest

from linux_session import TIMEOUT, VostrelTestCase, config_text, poll
from xdesktop import XTestKeys

F2, F3 = 0x71, 0x72
CTRL_SHIFT_F4 = 0x4000 | 0x2000 | 0x73
TEXTS = ["你好，世界", " and more"]
# The keys pressed, and what the application holds after each.
PRESSES = [("F2", TEXTS[0]), ("F3", TEXTS[0] + TEXTS[1]), ("F2", TEXTS[0] + TEXTS[1] + TEXTS[0])]


def write_config(session):
    session.config.write_text(
        config_text([(F2, TEXTS[0]), (F3, f'"{TEXTS[1]}"')] + [(0, "")] * 3), "utf-8")


def application_env(session, **extra):
    """The environment of an application on the test's display: no session bus (a bus of
    the machine's would hand the start over to a running copy elsewhere)."""
    env = session.env(NO_AT_BRIDGE="1", **extra)
    for name in ("DBUS_SESSION_BUS_ADDRESS", "MOZ_HEADLESS", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


class RealApplications(VostrelTestCase):

    def start_gtk_field(self):
        """zenity's GTK text field with the keyboard focus; returns the process, and a
        function that gives the window's picture once two looks in a row agree."""
        s = self.session
        title = "Vostrel GTK target"
        # A cursor that does not blink: the window changes only when the text does.
        settings = s.dir / "gtk-config" / "gtk-3.0"
        settings.mkdir(parents=True)
        (settings / "settings.ini").write_text("[Settings]\ngtk-cursor-blink=false\n")
        zenity = s.spawn("zenity", ["zenity", "--entry", "--title", title, "--text", "paste here"],
                         env=application_env(s, XDG_CONFIG_HOME=str(settings.parent)),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        window = s.desk.wait_window(title)
        s.desk.focus(window)
        rect = s.desk.geometry(window)

        def settled():
            looks = [s.desk.pixels(rect)]

            def same():
                looks.append(s.desk.pixels(rect))
                return looks[-1] == looks[-2]
            poll(same, TIMEOUT, interval=0.2, what="the window drawn")
            return looks[-1]
        return zenity, rect, settled

    def assert_gtk_field_holds(self, zenity, text):
        """Presses Return, which makes zenity print its field and end."""
        self.session.press("Return")
        out, _ = zenity.communicate(timeout=TIMEOUT)
        self.assertEqual(out.decode("utf-8").rstrip("\n"), text)
        poll(lambda: zenity.returncode == 0, TIMEOUT, what="zenity to end")

    @unittest.skipUnless(shutil.which("zenity"), "zenity is not installed (Debian package zenity)")
    def test_a_gtk_text_field_receives_every_paste(self):
        s = self.session
        write_config(s)
        s.start_vostrel()
        zenity, rect, settled = self.start_gtk_field()
        # Each paste is seen drawn before the next key: GTK fetches the text after the
        # Ctrl+V, and a quicker key would change the clipboard under it.
        for key, _ in PRESSES:
            before = settled()
            s.press(key)
            poll(lambda: s.desk.pixels(rect) != before, TIMEOUT, what=f"the paste of {key} drawn")
        s.screenshot("gtk-text-field", rect)
        self.assert_gtk_field_holds(zenity, PRESSES[-1][1])

    @unittest.skipUnless(shutil.which("zenity"), "zenity is not installed (Debian package zenity)")
    def test_a_hotkey_with_shift_still_held_pastes_into_a_gtk_text_field(self):
        # A hand still holds Ctrl and Shift (and the key) when the paste goes out, a few
        # milliseconds after the press: the field must get Ctrl+V, not Ctrl+Shift+V, which
        # GTK does not take as paste.
        s = self.session
        s.config.write_text(config_text([(CTRL_SHIFT_F4, TEXTS[0])] + [(0, "")] * 4), "utf-8")
        s.start_vostrel()
        zenity, rect, settled = self.start_gtk_field()
        hand = XTestKeys(s.desk.display, repeat=False)  # a held key makes no repeats
        self.addCleanup(hand.close)
        held = ["Control_L", "Shift_L", "F4"]
        before = settled()
        hand.down(held)
        try:
            poll(lambda: s.desk.pixels(rect) != before, TIMEOUT, what="the paste drawn")
            settled()
        finally:
            hand.up(held)
        self.assert_gtk_field_holds(zenity, TEXTS[0])

    @unittest.skipUnless(shutil.which("featherpad"),
                         "FeatherPad is not installed (Debian package featherpad)")
    def test_a_qt_text_editor_receives_every_paste(self):
        s = self.session
        write_config(s)
        s.start_vostrel()
        document = s.dir / "document.txt"
        document.write_bytes(b"")
        home = s.dir / "qt-home"
        # Saved as it is: by default the editor adds a line break at the end of the
        # document when it saves.
        (home / "config" / "featherpad").mkdir(parents=True)
        (home / "config" / "featherpad" / "fp.conf").write_text("[text]\nappendEmptyLine=false\n")
        s.spawn("featherpad", ["featherpad", document],
                env=application_env(s, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                                    XDG_RUNTIME_DIR=str(s.runtime)),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The editor's title is the file's path, with a "*" before it while the document
        # holds changes that are not saved.
        saved_title = str(document)
        window = s.desk.wait_window(saved_title)
        s.desk.focus(window)

        def saved_text():
            return document.read_bytes().decode("utf-8")

        for key, text in PRESSES:
            s.press(key)
            s.desk.wait_window("*" + saved_title)  # the paste has arrived
            s.press("ctrl+s")
            s.desk.wait_window(saved_title)
            poll(lambda: saved_text() == text, TIMEOUT,
                 what=f"the file to hold {text!r} (it holds {saved_text()!r})")
        s.screenshot("qt-text-editor", s.desk.geometry(window))

    @unittest.skipUnless(shutil.which("firefox-esr"),
                         "Firefox ESR is not installed (Debian package firefox-esr)")
    def test_a_browser_text_area_receives_every_paste(self):
        s = self.session
        write_config(s)
        s.start_vostrel()
        page = FieldPage()
        self.addCleanup(page.close)
        profile = s.dir / "browser-profile"
        profile.mkdir()
        (profile / "user.js").write_text("".join(
            f"user_pref({json.dumps(name)}, {json.dumps(value)});\n"
            for name, value in BROWSER_PREFS.items()))
        home = s.dir / "browser-home"
        home.mkdir()

        def remove_browser_files():
            """The browser's profile and caches (some 20 MB) go once it has ended."""
            s.close()
            for folder in (profile, home):
                shutil.rmtree(folder, ignore_errors=True)
        self.addCleanup(remove_browser_files)
        s.spawn("firefox", ["firefox-esr", "--no-remote", "--new-instance", "--profile", profile,
                            page.url],
                env=application_env(s, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                                    XDG_CACHE_HOME=str(home / "cache"),
                                    XDG_RUNTIME_DIR=str(s.runtime),
                                    MOZ_CRASHREPORTER_DISABLE="1"),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = s.desk.wait_window(re.compile("^" + re.escape(FieldPage.TITLE) + "( |$)"),
                                    3 * TIMEOUT)
        s.desk.focus(window)
        poll(lambda: page.last().get("focused"), TIMEOUT,
             what=f"the text area to have the focus (the page reports {page.last()})")

        for key, text in PRESSES:
            s.press(key)
            poll(lambda: page.last().get("value") == text, TIMEOUT,
                 what=f"the text area to hold {text!r} (the page reports {page.last()})")
        s.screenshot("browser-text-area", s.desk.geometry(window))


# A browser profile that starts straight at the page: no first-run or welcome pages, no
# default-browser question, no updates, no telemetry, no connections of its own.
BROWSER_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "startup.homepage_welcome_url": "",
    "startup.homepage_welcome_url.additional": "",
    "browser.aboutwelcome.enabled": False,
    "browser.sessionstore.resume_from_crash": False,
    "toolkit.startup.max_resumed_crashes": -1,
    "browser.tabs.warnOnClose": False,
    "browser.translations.enabled": False,
    "browser.newtabpage.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.shield.optoutstudies.enabled": False,
    "app.normandy.enabled": False,
    "app.update.auto": False,
    "app.update.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.pocket.enabled": False,
    "browser.discovery.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.region.network.url": "",
    "services.settings.server": "",
    "media.gmp-manager.url": "",
}


class FieldPage:
    """A page with one text area that has the focus, served from 127.0.0.1 on a port of its
    own. The page reports its state to the server on load, on focus and on every input:
    whether the text area has the keyboard focus, and its value. last() is the newest
    report (by the page's count: the requests may overtake one another)."""

    TITLE = "Vostrel browser target"
    HTML = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s</title></head>
<body><textarea id="field" autofocus></textarea>
<script>
const field = document.getElementById("field");
let sequence = 0;
function report() {
    const state = {sequence: ++sequence, value: field.value,
                   focused: document.hasFocus() && document.activeElement === field};
    fetch("/state", {method: "POST", body: JSON.stringify(state)});
}
field.addEventListener("input", report);
field.addEventListener("focus", report);
window.addEventListener("focus", report);
window.addEventListener("load", () => { field.focus(); report(); });
</script></body></html>
""" % TITLE

    def __init__(self):
        self.reports = []
        self.lock = threading.Lock()
        page = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = page.HTML.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                report = json.loads(self.rfile.read(length).decode("utf-8"))
                with page.lock:
                    page.reports.append(report)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def last(self):
        with self.lock:
            return max(self.reports, key=lambda report: report["sequence"], default={})

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


if __name__ == "__main__":
    unittest.main()
