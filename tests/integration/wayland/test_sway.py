"""The Linux program in a sway session (sway 1.7 or 1.10 headless, with Xwayland), as an ordinary
user: hotkeys as sway bindings, the clipboard through wlr-data-control, the paste
keystroke through a virtual keyboard of its own. The keys are pressed through a virtual
keyboard of the tests' (wtype), so they reach sway as a person's keys do."""

import os
import shutil
import signal
import socket
import subprocess
import threading
import time
import unittest
from pathlib import Path

from sway_session import MAIN_CAPTION, NATIVE_TARGET, SYSTEM_PYTHON, TEST_BIN, TIMEOUT, SwaySession, poll
from session import ERROR_CAPTION  # noqa: E402 (its folder is on the path once sway_session is imported)
from wayland_session import ROOT, TERMINAL_READER

F2, F4 = 0x71, 0x73
ALT_F5, SHIFT_F6 = 0x8000 | 0x74, 0x2000 | 0x75
CTRL_SHIFT_F3 = 0x6000 | 0x72
Q = 0x51
CTRL_SHIFT_U = 0x6000 | 0x55
ALT_1 = 0x8000 | 0x31

CHINESE = "中文 native ✓"


class SwayTestCase(unittest.TestCase):
    config_lines = ()
    # More files of the user's configuration: path in the session's folder -> text ({dir}
    # as in config_lines).
    config_files = {}

    def listen(self, path):
        """A socket listening at `path` that the session's user may connect to; closed
        at the test's end."""
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(str(path))
        os.chmod(path, 0o777)
        listener.listen(8)
        self.addCleanup(listener.close)
        return listener

    def assert_left_to_the_user(self, hotkey, keys, words, combo):
        """Slot 1's hotkey is a key of the user's configuration (whose binding touches
        {dir}/user-binding): the user's binding runs, before and after the program's exit,
        and the slot pastes nothing. The log says why, in the hotkey field's words (words)
        and sway's (combo); no window says anything."""
        s = self.session
        marker = s.dir / "user-binding"
        s.write_config([(hotkey, "never"), (F2, "second")])
        s.start_vostrel()
        s.wait_log_line(f"vostrel.hotkeys: slot 1 ({words}) not registered (sway-ipc): "
                        f"the user's sway configuration binds {combo}")
        s.start_native_target()
        s.press(*keys)
        poll(marker.exists, 30, what="the user's own binding to run")
        # The other slots are registered: a paste after it shows the first left nothing.
        s.press("-k", "F2")
        s.wait_target_text("second")
        self.assertEqual(sorted(w[0] for w in s.windows()), sorted([MAIN_CAPTION, NATIVE_TARGET]))
        self.assertEqual(s.close_vostrel(), 0)
        # The program gave back its own bindings only: the user's is still there.
        marker.unlink()
        s.focus(NATIVE_TARGET)
        s.press(*keys)
        poll(marker.exists, 30, what="the user's own binding to run after the program's exit")
        self.assertEqual(s.target_text(), "second")

    def setUp(self):
        self.session = SwaySession(f"{type(self).__name__}.{self._testMethodName}", self.config_lines)
        self.addCleanup(self.session.close)
        for name, text in self.config_files.items():
            path = self.session.dir / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text.format(dir=self.session.dir))
            self.session.give(self.session.dir)
        self.session.start()


class Paste(SwayTestCase):
    def test_every_slot_pastes_into_a_native_window_with_modifiers_still_held(self):
        s = self.session
        s.write_config([(F2, CHINESE), (CTRL_SHIFT_F3, "second"), (F4, "third"), (ALT_F5, "4"), (SHIFT_F6, "5")])
        s.start_vostrel()
        self.assertEqual(s.mechanisms(), {"hotkeys": "sway-ipc", "clipboard": "wlr-data-control",
                                          "paste keys": "virtual-keyboard", "focus": "sway-ipc"})
        s.start_native_target()
        s.press("-k", "F2")
        s.wait_target_text(CHINESE)
        # Ctrl and Shift are still down while the paste is sent: the field must see Ctrl+V,
        # not Ctrl+Shift+V (which a GTK field does not paste on).
        s.press("-M", "ctrl", "-M", "shift", "-k", "F3", "-s", "800", "-m", "shift", "-m", "ctrl")
        s.wait_target_text(CHINESE + "second")
        s.press("-k", "F4")
        s.wait_target_text(CHINESE + "secondthird")
        # Modifiers held until the paste is out, as a person's hand is still on them.
        s.press("-M", "alt", "-k", "F5", "-s", "800", "-m", "alt")
        s.wait_target_text(CHINESE + "secondthird4")
        s.press("-M", "shift", "-k", "F6", "-s", "800", "-m", "shift")
        s.wait_target_text(CHINESE + "secondthird45")
        s.screenshot("sway-native-paste")
        self.assertEqual(s.close_vostrel(), 0)

    def test_a_hotkey_pastes_into_an_xwayland_window(self):
        s = self.session
        s.write_config([(F2, CHINESE), (F4, "x11")])
        s.start_vostrel()
        s.start_x_target()
        s.press("-k", "F2")
        s.wait_target_text(CHINESE)
        s.press("-k", "F4")
        s.wait_target_text(CHINESE + "x11")
        self.assertEqual(s.close_vostrel(), 0)


class Terminals(SwayTestCase):
    """Terminals take Ctrl+V as a control character (0x16) for the program inside: foot,
    a Wayland window, gets Ctrl+Shift+V; xterm, through Xwayland, Shift+Insert with the
    text in the primary selection. sway tells the program which window has the focus."""

    def paste_into(self, title, command, shell):
        s = self.session
        received = self.start_terminal(title, command, shell)
        s.focus(title)
        s.press("-k", "F2")
        self.wait_bytes(received, CHINESE, f"F2's text in {title}")
        s.press("-k", "F4")
        self.wait_bytes(received, CHINESE + " more", f"F4's text after F2's in {title}")

    def wait_bytes(self, received, text, what):
        """Waits until the terminal's program has read the text and nothing else; else
        fails naming what it read at the end and what the program logged."""
        try:
            poll(lambda: received.read_bytes() == text.encode(), TIMEOUT, what=what)
        except AssertionError as error:
            raise AssertionError(f"{error}\nThe terminal's program read {received.read_bytes()!r}\n"
                                 f"The program's log:\n{self.session.vostrel_output()}") from error

    def test_foot_natively_and_xterm_through_xwayland(self):
        s = self.session
        s.write_config([(F2, CHINESE), (F4, '" more"')])
        s.start_vostrel("--verbose")  # its log names the focused application of each paste
        tried = 0
        for name, command, shell in [
                ("foot", ["foot", "--title", "Vostrel foot", "--"], "xdg_shell"),
                ("xterm", ["xterm", "-T", "Vostrel xterm", "-e"], "xwayland")]:
            with self.subTest(terminal=name):
                if shutil.which(name) is None:
                    self.skipTest(f"{name} is not installed")
                tried += 1
                self.paste_into(f"Vostrel {name}", command, shell)
                s.screenshot(f"sway-terminal-{name}")
        if tried == 0:
            self.skipTest("no terminal is installed")
        self.assertEqual(s.close_vostrel(), 0)


    def start_terminal(self, title, command, shell):
        """A terminal running the reader; the file of the bytes it reads."""
        s = self.session
        received, ready = s.dir / f"{title}.bytes", s.dir / f"{title}.ready"
        s.spawn(title, command + [SYSTEM_PYTHON, TERMINAL_READER, received, ready],
                env=s.session_env(LANG="C.UTF-8", LC_ALL="C.UTF-8"), log=s.dir / f"{title}.log")
        poll(ready.exists, TIMEOUT, what=f"the reader in {title}")
        _, found, _ = s.wait_window(title)
        self.assertEqual(found, shell)
        return received

    def test_a_paste_right_after_a_focus_change_follows_it(self):
        """The program follows sway's focus from its events: a hotkey pressed at once after
        the focus moved between a terminal and a field (or from xterm to foot) pastes with
        the keystroke of the window that has the focus now."""
        s = self.session
        s.write_config([(F2, "一"), (F4, "二")])
        s.start_vostrel("--verbose")
        s.start_native_target()
        windows = {"field": NATIVE_TARGET,
                   "foot": "Vostrel foot"}
        received = {"foot": self.start_terminal("Vostrel foot", ["foot", "--title", "Vostrel foot", "--"], "xdg_shell")}
        if shutil.which("xterm"):
            windows["xterm"] = "Vostrel xterm"
            received["xterm"] = self.start_terminal("Vostrel xterm", ["xterm", "-T", "Vostrel xterm", "-e"], "xwayland")
        order = ["field", "foot", "field", "foot"] + (["xterm", "foot", "xterm", "field"] if "xterm" in windows else [])
        expected = {name: "" for name in windows}
        for turn, name in enumerate(order):
            key, text = ("F2", "一") if turn % 2 == 0 else ("F4", "二")
            # No wait between the focus and the key: sway has sent the focus's event before
            # the binding's, on the program's one connection.
            s.swaymsg(f'[title="^{windows[name]}$"] focus')
            s.press("-k", key)
            expected[name] += text
            if name == "field":
                s.wait_target_text(expected[name])
            else:
                self.wait_bytes(received[name], expected[name], f"turn {turn}: {text!r} in {name}")
        self.assertIn("the focused window's application: foot", s.vostrel_output())
        self.assertEqual(s.close_vostrel(), 0)


class StalledReader(SwayTestCase):
    def test_a_reader_that_keeps_asking_and_never_reads_holds_up_no_paste(self):
        """A reader that asks for the program's selection many times and reads nothing, and
        keeps asking for whatever the selection is, holds up no other reader: each paste
        sets its text and pastes it, and no window says anything. Once it reads, it gets
        the text of the requests that were still served."""
        s = self.session
        old = "old-" * 5000  # far more than the reader's pipes take
        s.write_config([(F2, old), (F4, "fresh")])
        s.start_vostrel()
        s.start_native_target()
        s.press("-k", "F2")
        s.wait_target_text(old)

        reader = subprocess.Popen(s.as_user([TEST_BIN.parent / "wayland" / "vostrel_stalled_reader", "40",
                                             "--keep-asking"]),
                                  cwd=s.dir, env=s.session_env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        s.processes.append(("stalled reader", reader))
        self.assertEqual(reader.stdout.readline().decode().strip(), "asked")
        s.press("-k", "F4")
        s.wait_target_text(old + "fresh")
        s.press("-k", "F2")
        s.wait_target_text(old + "fresh" + old)
        s.press("-k", "F4")
        s.wait_target_text(old + "fresh" + old + "fresh")
        self.assertEqual(sorted(w[0] for w in s.windows()), sorted([MAIN_CAPTION, NATIVE_TARGET]))

        reader.stdin.write(b"go\n")
        reader.stdin.flush()
        drained = reader.stdout.readline().decode().split()
        self.assertEqual(drained[0], "drained")
        self.assertGreater(int(drained[2]), 40, "the reader kept asking")
        self.assertGreater(int(drained[1]), 0)
        self.assertEqual(reader.wait(TIMEOUT), 0)
        self.assertEqual(s.close_vostrel(), 0)


class Bindings(SwayTestCase):
    def test_save_with_a_changed_key_moves_the_binding(self):
        s = self.session
        s.write_config([(Q, "moved")])
        s.start_vostrel()
        s.start_native_target()
        s.press("q")
        s.wait_target_text("moved")
        s.type_hotkey(1, "F4")
        s.save()
        s.focus(NATIVE_TARGET)
        s.press("q")
        s.wait_target_text("movedq")
        s.press("-k", "F4")
        s.wait_target_text("movedqmoved")

    def test_reset_and_exit_give_the_keys_back(self):
        s = self.session
        s.write_config([(Q, "pasted")])
        s.start_vostrel()
        s.start_native_target()
        s.click("Button3")  # 重置
        s.focus(NATIVE_TARGET)
        s.press("q")
        s.wait_target_text("q")
        # Saved again (with a new text, so that the file changes): the key pastes again.
        s.set_text(1, "again")
        s.save()
        s.focus(NATIVE_TARGET)
        s.press("q")
        s.wait_target_text("qagain")
        self.assertEqual(s.close_vostrel(), 0)
        s.wait_no_window(MAIN_CAPTION)
        s.focus(NATIVE_TARGET)
        s.press("q")
        s.wait_target_text("qagainq")

    def test_bindings_survive_a_configuration_reload(self):
        s = self.session
        s.write_config([(F2, "before"), (F4, "after")])
        s.start_vostrel()
        s.start_native_target()
        s.press("-k", "F2")
        s.wait_target_text("before")
        s.swaymsg("reload")
        s.focus(NATIVE_TARGET)
        s.press("-k", "F4")
        s.wait_target_text("beforeafter")



class LateIpc(SwayTestCase):
    """$SWAYSOCK names a stand-in that passes everything on to sway's IPC and back, but
    holds sway's answer to the first command that starts with `held` for longer than the
    program waits: sway has run the command, and the program has given it up."""

    held = "bindsym q "

    def setUp(self):
        super().setUp()
        self.proxy = self.session.dir / "late.sock"
        listener = self.listen(self.proxy)
        self.holding = [self.held.encode()]
        self.connections = []
        self.addCleanup(lambda: [c.close() for c in self.connections])

        def pass_on(source, sink, hold):
            """Passes i3-ipc messages on; hold(payload) says whether to hold this one's answer."""
            buffer = b""
            while True:
                try:
                    chunk = source.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    for end in (source, sink):
                        try:
                            end.shutdown(socket.SHUT_RDWR)
                        except OSError:
                            pass
                    return
                buffer += chunk
                while len(buffer) >= 14 and len(buffer) >= 14 + int.from_bytes(buffer[6:10], "little"):
                    size = 14 + int.from_bytes(buffer[6:10], "little")
                    message, buffer = buffer[:size], buffer[size:]
                    hold(message)
                    try:
                        sink.sendall(message)
                    except OSError:
                        return

        def serve():
            while True:
                try:
                    client, _ = listener.accept()
                except OSError:
                    return  # closed: the test is over
                sway = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sway.connect(str(self.session.swaysock))
                self.connections += [client, sway]
                late = []

                def request(message):
                    kind = int.from_bytes(message[10:14], "little")
                    if kind == 0 and any(message[14:].startswith(h) for h in self.holding):
                        self.holding.clear()
                        late.append(True)

                def answer(message):
                    if late and not int.from_bytes(message[10:14], "little") & 0x80000000:
                        late.clear()
                        time.sleep(3)  # the program waits 2 s

                threading.Thread(target=pass_on, args=(client, sway, request), daemon=True).start()
                threading.Thread(target=pass_on, args=(sway, client, answer), daemon=True).start()

        threading.Thread(target=serve, daemon=True).start()

    def test_a_binding_whose_answer_came_too_late_is_taken_back(self):
        """The binding that sway added for slot 1 is no slot's: the program takes it back,
        and the key reaches the focused window as if the program were not there."""
        s = self.session
        s.write_config([(Q, "never"), (F2, "second")])
        s.start_vostrel(SWAYSOCK=str(self.proxy))
        poll(lambda: "(sway-ipc): sway did not add the binding q: no answer from sway's IPC" in s.vostrel_output(),
             TIMEOUT, what=f"slot 1's refusal in the log:\n{s.vostrel_output()}")
        s.start_native_target()
        s.press("-k", "F2")
        s.wait_target_text("second")
        s.press("q")
        s.wait_target_text("secondq")
        self.assertEqual(s.close_vostrel(), 0)


class RefusingIpc(SwayTestCase):
    """$SWAYSOCK names a socket that takes each connection and closes it at once: the
    program's sway bindings cannot start. It says so and why, and its hotkeys are X11's
    grabs through Xwayland; without the bindings' subscription no events tell the focus,
    and X's active window does."""

    def setUp(self):
        super().setUp()
        self.refusing = self.session.dir / "refusing.sock"
        listener = self.listen(self.refusing)

        def refuse():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return  # closed: the test is over
                connection.close()
        threading.Thread(target=refuse, daemon=True).start()

    def test_the_log_names_the_fallback_and_a_refused_slot_and_no_window_shows_it(self):
        s = self.session
        # Slot 2 asks for slot 1's key: refused, as the system refuses a key held already.
        s.write_config([(F2, "x11 grab"), (F2, "never")])
        s.start_vostrel(SWAYSOCK=str(self.refusing))
        self.assertEqual(s.mechanisms(), {"hotkeys": "x11", "clipboard": "wlr-data-control",
                                          "paste keys": "virtual-keyboard", "focus": "x11"})
        s.wait_log_line(f"vostrel.session: hotkeys: sway-ipc did not start (sway's IPC ({self.refusing}) did not "
                        f"take the subscription to binding events: no answer); x11 instead")
        s.wait_log_line("vostrel.session: focus: sway-ipc did not start (sway's events come on the subscription of "
                        "sway's hotkeys, which did not start); x11 instead")
        s.wait_log_line("vostrel.hotkeys: slot 2 (F2) not registered (x11): another slot of this program holds "
                        "the same keys")
        # The window said nothing: no message box beside it.
        self.assertEqual([w[0] for w in s.windows()], [MAIN_CAPTION])
        self.assertEqual(s.close_vostrel(), 0)


class UserBinding(SwayTestCase):
    # A key of the user's own configuration, which the program must leave to it.
    config_lines = ("set $mod Ctrl+Shift", "bindsym $mod+u exec touch {dir}/user-binding")

    def test_a_key_the_configuration_binds_is_left_to_it(self):
        self.assert_left_to_the_user(CTRL_SHIFT_U, ("-M", "ctrl", "-M", "shift", "-k", "u", "-m", "shift", "-m", "ctrl"),
                                     "Ctrl + Shift + U", "Shift+Ctrl+u")

    def test_sigterm_takes_the_programs_bindings_away_and_leaves_the_users(self):
        s = self.session
        marker = s.dir / "user-binding"
        s.write_config([(Q, "pasted")])
        s.start_vostrel()
        s.start_native_target()
        s.press("q")
        s.wait_target_text("pasted")
        s.vostrel.send_signal(signal.SIGTERM)
        self.assertEqual(s.vostrel.wait(30), 0)
        s.wait_no_window(MAIN_CAPTION)
        s.focus(NATIVE_TARGET)
        s.press("q")
        s.wait_target_text("pastedq")
        s.press("-M", "ctrl", "-M", "shift", "-k", "u", "-m", "shift", "-m", "ctrl")
        poll(marker.exists, 30, what="the user's own binding to run after the program's end")
        # The lock went with it: a new start binds the key again.
        s.start_vostrel()
        s.focus(NATIVE_TARGET)
        s.press("q")
        s.wait_target_text("pastedqpasted")
        self.assertEqual(s.close_vostrel(), 0)


class IncludedUserBinding(SwayTestCase):
    # The user's key in a file that the configuration includes as sway reads include
    # lines: through $HOME, after an include loop, relative to the including file.
    config_lines = ("include loop.conf", "include $HOME/.config/sway/keys.conf")
    config_files = {
        "loop.conf": "include loop.conf\ninclude sway.conf\n",
        "home/.config/sway/keys.conf": "include more/alt.conf\n",
        "home/.config/sway/more/alt.conf": "bindsym Mod1+1 exec touch {dir}/user-binding\n",
    }

    def test_a_key_bound_in_an_included_file_is_left_to_it(self):
        self.assert_left_to_the_user(ALT_1, ("-M", "alt", "-k", "1", "-m", "alt"), "Alt + 1", "Mod1+1")


# Inside a test root of another Debian release (VOSTREL_TEST_ROOT), the Debian package
# built here, as a user of that release gets it: installed with apt, then purged.
TEST_ROOT = os.environ.get("VOSTREL_TEST_ROOT")
DIST = Path(os.environ.get("VOSTREL_DIST", ROOT / "dist"))
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]


@unittest.skipUnless(TEST_ROOT and os.getuid() == 0 and list(DIST.glob("vostrel_*.deb")),
                     "the package is installed only inside a test root, when it has been built")
class InstalledPackage(SwayTestCase):
    def apt(self, *args):
        done = subprocess.run([*APT, *args], capture_output=True, text=True,
                              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_the_package_installs_and_its_hotkeys_paste(self):
        [deb] = sorted(DIST.glob("vostrel_*.deb"))
        self.apt("install", str(deb.resolve()))
        self.addCleanup(self.apt, "purge", "vostrel")
        s = self.session
        # The packaged program keeps its settings in the user's configuration folder.
        s.exe = Path("/usr/bin/vostrel")
        s.config = s.home / ".config" / "vostrel" / "config.ini"
        s.config.parent.mkdir(parents=True)
        s.give(s.home / ".config")
        s.write_config([(F2, CHINESE), (CTRL_SHIFT_F3, "second")])
        s.start_vostrel()
        s.start_native_target()
        s.press("-k", "F2")
        s.wait_target_text(CHINESE)
        s.press("-M", "ctrl", "-M", "shift", "-k", "F3", "-s", "800", "-m", "shift", "-m", "ctrl")
        s.wait_target_text(CHINESE + "second")
        s.start_x_target()
        s.press("-k", "F2")
        s.wait_target_text(CHINESE)
        self.assertEqual(s.close_vostrel(), 0)


if __name__ == "__main__":
    unittest.main()
