"""The portal mechanisms of the Linux program in a Wayland session without protocols of
its own for hotkeys and key injection (mutter 43 or 48 headless): hotkeys bound through the
GlobalShortcuts portal, the paste keystroke sent through the RemoteDesktop portal, both
through the real xdg-desktop-portal (1.16 or 1.20) and a backend of the tests' own
(portal_backend.py). See portal_session.py."""

import shutil
import signal
import subprocess
import time
import unittest
from pathlib import Path

import dbus

from portal_session import PortalSession
from portal_backend import NO_ANSWER
from linux_session import config_text, poll
from wayland_session import SYSTEM_PYTHON, TERMINAL_READER

# Stored hotkey values (Windows key code + Shift 0x2000, Ctrl 0x4000, Alt 0x8000) and the
# trigger each is bound with; None: the slot is not bound.
HOTKEYS = [
    (0x6071, "CTRL+SHIFT+F2"),   # Ctrl+Shift+F2
    (0x8072, "ALT+F3"),          # Alt+F3
    (0xC041, "CTRL+ALT+a"),      # Ctrl+Alt+A: letters by their unshifted keysym
    (0x2031, "SHIFT+1"),         # Shift+1
    (0x4056, None),              # Ctrl+V: the program's own paste keystroke, never bound
]

XK_1, XK_ALT_L, XK_SHIFT_L, XK_INSERT, XK_CONTROL_L, XK_V = 0x31, 0xFFE9, 0xFFE1, 0xFF63, 0xFFE3, 0x76
# One paste's keys into a Wayland window as the backend receives them, (keysym,
# pressed): key-ups of 1, Alt and Shift, then Shift+Insert. mutter names no Wayland
# window to the program, which takes it for one of unknown kind: a field pastes the
# clipboard on Shift+Insert, a terminal the primary selection, and the text is in both.
PASTE_KEYS = [(XK_1, 0), (XK_ALT_L, 0), (XK_SHIFT_L, 0), (XK_SHIFT_L, 1), (XK_INSERT, 1), (XK_INSERT, 0),
              (XK_SHIFT_L, 0)]
# The same for a hotkey with Ctrl, which the user may hold still: Ctrl+V, as Shift+Insert
# would arrive as Ctrl+Shift+Insert, which fields do not paste on.
CTRL_PASTE_KEYS = [(XK_1, 0), (XK_ALT_L, 0), (XK_SHIFT_L, 0), (XK_CONTROL_L, 1), (XK_V, 1), (XK_V, 0),
                   (XK_CONTROL_L, 0)]

# Native terminals on VTE, which paste the primary selection on Shift+Insert (and the
# clipboard on Ctrl+Shift+V; Ctrl+V reaches the program inside as the byte 0x16): the
# command that starts each with the reader's command line after it, and what must run
# first. The bus starts nothing here: GNOME Terminal's server is started by the test.
NATIVE_TERMINALS = [
    ("gnome-terminal", ["gnome-terminal", "--app-id", "org.vostrel.Terminal", "--"],
     ["/usr/libexec/gnome-terminal-server", "--app-id", "org.vostrel.Terminal"]),
    ("kgx", ["kgx", "--"], None),
]


def bound_triggers(bind_call):
    """{shortcut id: trigger} of a BindShortcuts call."""
    return {sid: props["preferred_trigger"] for sid, props in bind_call["shortcuts"]}


def keys_sent(session):
    return [(c["keysym"], c["state"]) for c in session.backend_calls("NotifyKeyboardKeysym")]


class PortalTestCase(unittest.TestCase):
    def setUp(self):
        self.session = PortalSession(self.id().rsplit(".", 1)[-1]).start()
        self.addCleanup(self.session.close)

    def start_with_texts(self, texts):
        """The program with every slot's hotkey from HOTKEYS and the given texts, saved
        (which registers the hotkeys); returns {trigger: shortcut id} once bound.

        Texts in ASCII are typed, the others given in config.ini: xdotool types a
        character that the keymap lacks by remapping a key, and Xwayland may take the
        first such key with the old map (seen: "第二 slot" saved as "二 slot"). At least
        one typed text makes 保存 write a file that differs from the one the test gave."""
        s = self.session
        typed = {slot: text for slot, text in enumerate(texts, start=1) if text.isascii()}
        self.assertTrue(typed, "one text in ASCII, for 保存 to write")
        given = [text if slot not in typed else "" for slot, text in enumerate(texts, start=1)]
        given += [""] * (len(HOTKEYS) - len(given))
        s.config.write_text(config_text([(value, text) for (value, _), text in zip(HOTKEYS, given)]),
                            "utf-8")
        s.start_vostrel()
        self.assertIn("hotkeys portal, clipboard x11, paste keys portal, focus x11", s.program_output())
        s.desk.focus(s.main_window)
        for slot, text in typed.items():
            s.set_text(slot, text)
        s.save()
        s.wait_config(config_text([(value, text) for (value, _), text in
                                   zip(HOTKEYS, texts + [""] * (len(HOTKEYS) - len(texts)))]))
        bind = s.wait_backend_calls("BindShortcuts")[-1]
        return {trigger: sid for sid, trigger in bound_triggers(bind).items()}

    def wait_keys(self, count):
        poll(lambda: len(keys_sent(self.session)) >= count, self.session.TIMEOUT,
             what=f"{count} keys at the backend")
        return keys_sent(self.session)


class ShortcutBindingTest(PortalTestCase):
    def test_each_slot_bound_with_its_trigger_in_one_session(self):
        s = self.session
        ids = self.start_with_texts(["bound"])
        expected = {trigger for _, trigger in HOTKEYS if trigger is not None}
        self.assertEqual(set(ids), expected)
        self.assertEqual(len(set(ids.values())), len(expected), "one id per shortcut")
        # The five registrations of a save make one session, bound once, with the same
        # shortcuts given in CreateSession's options (which KDE's 5.27 backend reads;
        # xdg-desktop-portal passes them on up to 1.16, later ones keep them back).
        created = s.backend_calls("CreateSession")
        self.assertEqual(len(created), 1)
        self.assertEqual(created[0]["session"].rsplit("/", 1)[-1], "vostrel")
        if "shortcuts" in created[0]["options"] or s.portal_version() < (1, 17):
            self.assertEqual({props["preferred_trigger"] for _, props in created[0]["options"]["shortcuts"]},
                             expected)
        self.assertEqual(len(s.backend_calls("BindShortcuts")), 1)

        # The same slots get the same ids in the next run, so the desktop keeps what the
        # user changed; the exit closes the session.
        self.assertEqual(s.close_vostrel(), 0)
        closes = s.wait_backend_calls("Close")
        self.assertEqual([c["session"] for c in closes], [created[0]["session"]])
        self.assertEqual(self.start_with_texts(["bound"]), ids)

    def test_sigterm_closes_the_session(self):
        s = self.session
        self.start_with_texts(["bound"])
        created = s.backend_calls("CreateSession")
        s.vostrel.send_signal(signal.SIGTERM)
        self.assertEqual(s.vostrel.wait(s.TIMEOUT), 0)
        self.assertEqual([c["session"] for c in s.wait_backend_calls("Close")], [created[0]["session"]])

    def test_changed_key_rebinds_in_a_new_session_and_release_closes_it(self):
        s = self.session
        ids = self.start_with_texts(["bound"])
        first = s.backend_calls("CreateSession")[0]["session"]

        s.type_hotkey(2, "ctrl+F7")
        s.save()
        rebind = s.wait_backend_calls("BindShortcuts", 2)[-1]
        triggers = set(bound_triggers(rebind).values())
        self.assertIn("CTRL+F7", triggers)
        self.assertNotIn("ALT+F3", triggers)
        self.assertEqual(bound_triggers(rebind)[ids["CTRL+SHIFT+F2"]], "CTRL+SHIFT+F2")
        # The old session is closed before the new one is made under the same token.
        calls = [c["call"] for c in s.backend_calls("Close", "CreateSession", "BindShortcuts")]
        self.assertEqual(calls, ["CreateSession", "BindShortcuts", "Close", "CreateSession", "BindShortcuts"])
        self.assertEqual(s.backend_calls("Close")[0]["session"], first)

        # 重置 gives every hotkey back: the session goes, and none comes in its place.
        s.click("Button3")
        s.wait_backend_calls("Close", 2)
        # A save registers them again, in a new session.
        s.set_text(1, "again")
        s.save()
        s.wait_backend_calls("BindShortcuts", 3)
        self.assertEqual(len(s.backend_calls("CreateSession")), 3)

    def test_declined_binding_closes_the_session_and_the_next_save_binds_again(self):
        s = self.session
        s.answer_binds(1)
        s.config.write_text(config_text([(value, "bound" if slot == 0 else "") for slot, (value, _) in
                                         enumerate(HOTKEYS)]), "utf-8")
        s.start_vostrel()
        s.wait_backend_calls("BindShortcuts")
        declined = s.backend_calls("CreateSession")[0]["session"]
        # A session without its shortcuts is given back; the program asks no more on its
        # own (a dialog each time would pester the user).
        self.assertEqual([c["session"] for c in s.wait_backend_calls("Close")], [declined])
        # The log says so, for each slot of the set.
        for words in ("slot 1 (Ctrl + Shift + F2)", "slot 2 (Alt + F3)"):
            line = (f"vostrel.hotkeys: {words} not registered (portal): the portal's BindShortcuts was declined "
                    f"(the user cancelled); asked again at the next 保存")
            poll(lambda: line in s.program_output().splitlines(), s.TIMEOUT, what=f"{line!r} in the log")

        # 保存 with the same keys asks again.
        s.answer_binds(0)
        s.desk.focus(s.main_window)
        s.set_text(1, "again")
        s.save()
        rebind = s.wait_backend_calls("BindShortcuts", 2)[-1]
        expected = {trigger for _, trigger in HOTKEYS if trigger is not None}
        self.assertEqual(set(bound_triggers(rebind).values()), expected)
        self.assertEqual(len(s.backend_calls("CreateSession")), 2)
        self.assertEqual(len(s.backend_calls("Close")), 1)

        # A changed key binds again too, in a new session in place of the bound one.
        s.type_hotkey(2, "ctrl+F7")
        s.save()
        rebind = s.wait_backend_calls("BindShortcuts", 3)[-1]
        self.assertIn("CTRL+F7", bound_triggers(rebind).values())
        self.assertEqual(len(s.backend_calls("CreateSession")), 3)
        self.assertEqual(len(s.backend_calls("Close")), 2)

    def test_a_save_made_while_the_dialog_was_open_binds_after_the_user_declined(self):
        s = self.session
        s.answer_binds(NO_ANSWER)
        ids = self.start_with_texts(["bound"])
        s.answer_binds(0)
        # A key changed while the desktop's dialog still asks about the old set; the
        # user's "no" to that set gives its session back, and the new set is bound at
        # once in a session of its own, under the same token the closed one had.
        s.type_hotkey(2, "ctrl+F7")
        s.save()
        s.answer_held_binds(1)
        rebind = s.wait_backend_calls("BindShortcuts", 2)[-1]
        self.assertIn("CTRL+F7", bound_triggers(rebind).values())
        created = s.backend_calls("CreateSession")
        self.assertEqual(len(created), 2)
        self.assertEqual([c["session"] for c in s.wait_backend_calls("Close")], [created[0]["session"]])
        self.assertEqual(rebind["session"], created[1]["session"])
        s.activate(ids["CTRL+SHIFT+F2"])
        poll(lambda: s.clipboard() == "bound", s.TIMEOUT, what="slot 1's text on the clipboard")

    def test_a_portal_gone_before_it_answered_is_asked_again_by_the_next_save(self):
        s = self.session
        s.answer_binds(NO_ANSWER)
        ids = self.start_with_texts(["bound"])
        s.answer_binds(0)
        s.restart_portal()
        # 保存 with the same keys binds them through the new portal (unless the program
        # already asked for the save it had waiting).
        s.set_text(1, "again")
        s.save()
        rebind = s.wait_backend_calls("BindShortcuts", 2)[-1]
        self.assertEqual(bound_triggers(rebind), {sid: trigger for trigger, sid in ids.items()})
        s.activate(ids["CTRL+SHIFT+F2"])
        poll(lambda: s.clipboard() == "again", s.TIMEOUT, what="slot 1's text on the clipboard")


class PortalPasteTest(PortalTestCase):
    """Pastes into a native Wayland window, which only the portal's keyboard reaches: the
    keys go through the backend and on through mutter's remote-desktop API into the
    native field, which shows what arrived."""

    TEXTS = ["first slot", "第二 slot"]  # Chinese included

    def start_pasting_into_native_field(self):
        """The program with TEXTS saved, then the native field with the focus and mutter
        ready to pass keys on; returns {trigger: shortcut id}."""
        ids = self.start_with_texts(self.TEXTS)
        self.session.start_native_field()
        self.session.keys_through_mutter()
        return ids

    def test_activation_pastes_and_remote_desktop_is_asked_once(self):
        s = self.session
        ids = self.start_pasting_into_native_field()
        # Nothing is asked before the first paste.
        self.assertEqual(s.backend_calls("SelectDevices", "Start"), [])

        s.activate(ids["ALT+F3"])
        s.wait_native_text("第二 slot", ".clipboard")
        start = s.wait_backend_calls("Start")
        select = s.backend_calls("SelectDevices")
        self.assertEqual(len(select), 1)
        self.assertEqual(select[0]["options"]["types"], 1, "a keyboard, nothing else")
        # While the user decides, the keys wait in the program.
        self.assertEqual(keys_sent(s), [])
        self.assertEqual(s.native_text(), "")
        s.decide(0)
        self.assertEqual(self.wait_keys(len(PASTE_KEYS)), PASTE_KEYS)
        self.assertEqual(start[0]["session"], select[0]["session"])
        s.wait_native_text("第二 slot")

        # The next paste uses the same session: no second question.
        s.activate(ids["CTRL+SHIFT+F2"])
        s.wait_native_text("first slot", ".clipboard")
        self.assertEqual(self.wait_keys(len(PASTE_KEYS) + len(CTRL_PASTE_KEYS)), PASTE_KEYS + CTRL_PASTE_KEYS)
        s.wait_native_text("第二 slotfirst slot")
        self.assertEqual(len(s.backend_calls("Start")), 1)
        self.assertTrue(all(c["session"] == start[0]["session"]
                            for c in s.backend_calls("NotifyKeyboardKeysym")))

    def test_refusal_pastes_nothing_and_the_next_paste_asks_again(self):
        s = self.session
        ids = self.start_pasting_into_native_field()

        s.activate(ids["CTRL+SHIFT+F2"])
        s.wait_backend_calls("Start")
        s.decide(1)
        s.wait_backend_calls("Decided")

        s.activate(ids["ALT+F3"])
        s.wait_native_text("第二 slot", ".clipboard")
        # X clients see the same text: the program serves the X selection.
        poll(lambda: s.clipboard() == "第二 slot", s.TIMEOUT, what="slot 2's text on the X clipboard")
        starts = s.wait_backend_calls("Start", 2)
        self.assertNotEqual(starts[0]["session"], starts[1]["session"], "a new session is asked for")
        # The refused paste sent nothing, and its keys are not sent later either; the log
        # says so.
        self.assertEqual(keys_sent(s), [])
        line = ("vostrel.paste: the desktop did not start the remote-desktop session (declined, or the portal "
                "failed): the paste's keystroke is dropped; the next paste asks again")
        poll(lambda: line in s.program_output().splitlines(), s.TIMEOUT, what=f"{line!r} in the log")
        self.assertEqual(s.native_text(), "")
        s.decide(0)
        self.assertEqual(self.wait_keys(len(PASTE_KEYS)), PASTE_KEYS)
        s.wait_native_text("第二 slot")
        # The next paste keeps the approved session: its keys alone follow, unasked.
        s.activate(ids["CTRL+SHIFT+F2"])
        self.assertEqual(self.wait_keys(len(PASTE_KEYS) + len(CTRL_PASTE_KEYS)), PASTE_KEYS + CTRL_PASTE_KEYS)
        s.wait_native_text("第二 slotfirst slot")
        self.assertEqual(len(s.backend_calls("Start")), 2)

    def test_a_portal_gone_while_the_user_decides_is_asked_again_by_the_next_paste(self):
        s = self.session
        ids = self.start_pasting_into_native_field()
        s.activate(ids["ALT+F3"])
        s.wait_backend_calls("Start")
        # The portal goes with the question open; the sessions went with it, so a save
        # binds the hotkeys again, and a new field takes the focus.
        s.restart_portal()
        s.desk.focus(s.main_window)
        s.set_text(1, "again")
        s.save()
        s.wait_backend_calls("BindShortcuts", 2)
        s.start_native_field()
        s.keys_through_mutter()

        s.activate(ids["ALT+F3"])
        s.wait_native_text("第二 slot", ".clipboard")
        starts = s.wait_backend_calls("Start", 2)
        self.assertNotEqual(starts[0]["session"], starts[1]["session"], "a new session is asked for")
        # The keys of the paste whose question was lost are not sent later either.
        self.assertEqual(keys_sent(s), [])
        s.decide(0)
        self.assertEqual(self.wait_keys(len(PASTE_KEYS)), PASTE_KEYS)
        s.wait_native_text("第二 slot")

    def test_a_press_sent_by_another_program_on_the_bus_pastes_nothing(self):
        s = self.session
        ids = self.start_pasting_into_native_field()
        session = s.backend_calls("BindShortcuts")[-1]["session"]
        before = s.native_text(".clipboard")
        # Any program of the user's session can send a signal of the portal's name, with
        # the program's session and one of its shortcuts.
        stranger = dbus.bus.BusConnection(s.bus_address)
        forged = dbus.lowlevel.SignalMessage("/org/freedesktop/portal/desktop",
                                             "org.freedesktop.portal.GlobalShortcuts", "Activated")
        forged.append(dbus.ObjectPath(session), ids["ALT+F3"], dbus.UInt64(0),
                      dbus.Dictionary({}, signature="sv"), signature="osta{sv}")
        stranger.send_message(forged)
        stranger.flush()
        stranger.close()
        # Nothing comes of it: a paste would change the clipboard at once and ask for the
        # keyboard.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            self.assertEqual(s.native_text(".clipboard"), before)
            self.assertEqual(s.backend_calls("Start"), [])
            time.sleep(0.1)
        # The portal's own press still pastes.
        s.activate(ids["ALT+F3"])
        s.wait_native_text("第二 slot", ".clipboard")
        s.wait_backend_calls("Start")
        s.decide(0)
        s.wait_native_text("第二 slot")

    def test_with_an_xwayland_window_focused_the_paste_goes_by_xtest_unasked(self):
        s = self.session
        ids = self.start_with_texts(self.TEXTS)
        s.start_target()
        s.activate(ids["ALT+F3"])
        s.wait_target_text("第二 slot")
        self.assertEqual(s.clipboard(), "第二 slot")
        self.assertEqual(s.backend_calls("SelectDevices", "Start", "NotifyKeyboardKeysym"), [])

    @unittest.skipUnless(shutil.which("xterm"), "xterm is not installed")
    def test_xterm_gets_shift_insert_by_xtest_and_a_native_field_after_it_through_the_portal(self):
        """xterm, through Xwayland, pastes the primary selection on Shift+Insert (Ctrl+V
        reaches the program inside as the byte 0x16), sent by XTest, the portal unasked;
        once a Wayland window has the focus, it gets its paste through the portal (Ctrl+V
        for this hotkey with Ctrl)."""
        s = self.session
        ids = self.start_with_texts(self.TEXTS)
        received, ready = s.dir / "xterm.bytes", s.dir / "xterm.ready"
        s.spawn("xterm", ["xterm", "-T", "Vostrel xterm", "-e", SYSTEM_PYTHON, TERMINAL_READER, received, ready],
                env=s.env(LANG="C.UTF-8", LC_ALL="C.UTF-8"), stdout=s.log_file("xterm"), stderr=subprocess.STDOUT)
        poll(ready.exists, s.TIMEOUT, what="the reader in xterm")
        s.desk.xdotool("windowactivate", "--sync", str(s.desk.wait_window("Vostrel xterm", s.TIMEOUT)))
        s.activate(ids["ALT+F3"])
        poll(lambda: received.read_bytes() == "第二 slot".encode(), s.TIMEOUT,
             what=f"the text in xterm (got {received.read_bytes()!r})")
        self.assertEqual(s.backend_calls("SelectDevices", "Start", "NotifyKeyboardKeysym"), [])

        s.start_native_field()
        s.keys_through_mutter()
        s.activate(ids["CTRL+SHIFT+F2"])
        s.wait_backend_calls("Start")
        s.decide(0)
        self.assertEqual(self.wait_keys(len(CTRL_PASTE_KEYS)), CTRL_PASTE_KEYS)
        s.wait_native_text("first slot")
        self.assertEqual(received.read_bytes(), "第二 slot".encode())

    def test_native_terminals_paste_the_whole_text_on_shift_insert(self):
        """A native VTE terminal (GNOME Terminal, GTK 3; Console, GTK 4) that has the
        focus is a Wayland window of unknown kind: it gets Shift+Insert through the portal,
        and pastes the text from the primary selection, where the program put it too. The
        user's own selection is replaced, and not given back."""
        s = self.session
        ids = self.start_with_texts(self.TEXTS)
        subprocess.run(["xclip", "-selection", "primary", "-loops", "0"], input=b"OLD PRIMARY",
                       env=s.desk.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=s.TIMEOUT,
                       check=True)
        tried, approved = [], False
        for name, command, server in NATIVE_TERMINALS:
            if shutil.which(command[0]) is None or (server is not None and not Path(server[0]).exists()):
                continue
            with self.subTest(terminal=name):
                received, ready = s.dir / f"{name}.bytes", s.dir / f"{name}.ready"
                env = s.base_env(WAYLAND_DISPLAY=s.WAYLAND_DISPLAY, GDK_BACKEND="wayland", LANG="C.UTF-8",
                                 LC_ALL="C.UTF-8", XDG_CONFIG_HOME=str(s.dir / f"{name}-config"))
                started = []
                if server is not None:
                    started.append(s.spawn(f"{name}-server", server, env=env, stdout=s.log_file(f"{name}-server"),
                                           stderr=subprocess.STDOUT))
                    s.wait_bus_name(server[-1])
                started.append(s.spawn(name, [*command, SYSTEM_PYTHON, TERMINAL_READER, received, ready], env=env,
                                       stdout=s.log_file(name), stderr=subprocess.STDOUT))
                poll(ready.exists, s.TIMEOUT, what=f"the reader in {name}")
                poll(lambda: s.active_x_window() == 0, s.TIMEOUT, what=f"{name} to have the focus")

                # A key through mutter reaches the terminal once mutter's session is ready
                # for the program's keys; a tap that came late may follow the first.
                def typed():
                    s.tap(ord("x"))
                    return received.read_bytes().endswith(b"x")

                def pasted():
                    return received.read_bytes().lstrip(b"x")
                poll(typed, s.TIMEOUT, interval=0.3, what=f"a key through mutter in {name}")
                sent = len(keys_sent(s))
                s.activate(ids["ALT+F3"])
                if not approved:
                    s.wait_backend_calls("Start")
                    s.decide(0)
                    approved = True
                poll(lambda: pasted() == "第二 slot".encode(), s.TIMEOUT,
                     what=lambda: f"the text in {name} (got {received.read_bytes()!r})")
                self.assertEqual(self.wait_keys(sent + len(PASTE_KEYS))[sent:], PASTE_KEYS)
                s.activate(ids["ALT+F3"])
                poll(lambda: pasted() == "第二 slot第二 slot".encode(), s.TIMEOUT,
                     what=lambda: f"the second text in {name} (got {received.read_bytes()!r})")
                self.assertEqual(s.desk.run("xclip", "-o", "-selection", "primary", check=False), "第二 slot")
                tried.append(name)
                for process in reversed(started):
                    process.terminate()
                    process.wait(s.TIMEOUT)
        if not tried:
            self.skipTest("neither GNOME Terminal nor Console is installed")


if __name__ == "__main__":
    unittest.main()
