#!/usr/bin/env python3
"""kelvara.exe, the Windows viewer, under Wine on a virtual X display.

The window started with a real-shaped script shows it coloured (a screenshot
holds the engine's identifier blue, command green and the label's red); the
open button and its dialog; find, go to line, zoom and line numbers; copy
puts the three formats on the clipboard, byte for byte the writers' output;
export equals kelvara-render's output; reload after the file is replaced; a
dropped file opens; refused files leave the window's script; a file that
cannot be opened at start is named in a message box; a trace log that cannot
be written is said once in the window; and the hostile cases of the Windows
face as a table.

usage: viewer_exe_test.py   with, in the environment (and DISPLAY set),
  KELVARA_VIEWER_EXE   a command that starts kelvara.exe under Wine
  KELVARA_DRIVER       the same for viewer_driver.exe
  KELVARA_HOLD_OPEN    the same for hold_open.exe
  KELVARA_RENDER       the Linux kelvara-render
  KELVARA_GEN          the Linux kelvara-gen
"""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

EXE = os.environ["KELVARA_VIEWER_EXE"]
DRIVER = os.environ["KELVARA_DRIVER"]
HOLD_OPEN = os.environ["KELVARA_HOLD_OPEN"]
RENDER = os.environ["KELVARA_RENDER"]
GEN = os.environ["KELVARA_GEN"]


def windows_path(path):
    """The Linux path as Windows names it under Wine: drive Z: is /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def drive(*args, check=True):
    p = subprocess.run([DRIVER, *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if check and p.returncode != 0:
        raise AssertionError(f"viewer_driver {args}: {p.returncode} {p.stderr.decode(errors='replace')}")
    return p


def bmp_pixels(path):
    """(width, height, rows of (r, g, b)) of a 24-bit BMP, top row first."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    row = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        at = offset + row * y
        rows.append([(data[at + 3 * x + 2], data[at + 3 * x + 1], data[at + 3 * x]) for x in range(width)])
    if height > 0:
        rows.reverse()
    return width, abs(height), rows


class Viewer:
    """One kelvara.exe on the display, its state read through the driver."""

    def __init__(self, args, cwd, env=None):
        self.dir = cwd
        self.state_file = os.path.join(cwd, "state.txt")
        e = dict(os.environ, KELVARA_TEST_STATE=windows_path(self.state_file))
        e.update(env or {})
        self.proc = subprocess.Popen([EXE, *args], cwd=cwd, env=e, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def state(self):
        if os.path.exists(self.state_file):
            os.remove(self.state_file)
        drive("state")
        out = {}
        with open(self.state_file, encoding="utf-8") as f:
            for line in f:
                k, _, v = line.rstrip("\n").partition("=")
                out[k] = v
        return out

    def wait_for(self, test, timeout=30):
        """The state once test(state) holds, within timeout seconds."""
        deadline = time.monotonic() + timeout
        s = self.state()
        while not test(s) and time.monotonic() < deadline:
            time.sleep(0.2)
            s = self.state()
        if not test(s):
            raise AssertionError(f"the window never got there: {s}")
        return s

    def shown(self, path, timeout=30):
        return self.wait_for(lambda s: s["file"] == windows_path(path) and s["colouring"] == "0", timeout)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class WindowsViewer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kelvara-viewer-")
        cls.script = os.path.join(cls.dir, "real.mrc")
        subprocess.run([GEN, "--profile", "real", "--size", "40K", "--seed", "33", "--out", cls.script], check=True)
        # A script whose lines the find, copy and export checks know.
        cls.small = os.path.join(cls.dir, "copy.mrc")
        with open(cls.small, "w", encoding="utf-8", newline="\r\n") as f:
            f.write("alias zébulon {\n  echo -a $me is $nick\n  var %x = 1\n}\n"
                    "on *:TEXT:*:#:{ if ($1 == !zébulon) msg $chan zébulon }\n")
        cls.viewer = Viewer([windows_path(cls.script)], cls.dir)
        cls.viewer.shown(cls.script)

    @classmethod
    def tearDownClass(cls):
        cls.viewer.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def open(self, path):
        self.assertEqual(drive("drop", windows_path(path), check=False).returncode, 0)
        return self.viewer.shown(path)

    def render(self, *args):
        return subprocess.run([RENDER, *args], capture_output=True, check=True, cwd=self.dir).stdout

    def test_open_button_and_dialog(self):
        drive("click-open")
        drive("dialog", windows_path(self.small))
        s = self.viewer.shown(self.small)
        self.assertEqual(s["lines"], "6")

    def test_find_go_to_line_zoom_line_numbers(self):
        self.open(self.small)
        drive("keys", "ctrl+f", "text:zébulon")
        s = self.viewer.wait_for(lambda s: s["marks"] == "3")
        self.assertEqual(s["find_open"], "1")
        first = s["selection"]
        drive("keys", "f3")
        second = self.viewer.state()["selection"]
        self.assertNotEqual(first, second)
        drive("keys", "f3", "f3")  # round the end: back on the first, with the notice
        s = self.viewer.state()
        self.assertEqual(s["selection"], first)
        self.assertEqual(s["find_notice"], "Recherche reprise")
        drive("keys", "shift+f3")
        self.assertNotEqual(self.viewer.state()["selection"], first)
        drive("keys", "escape")
        s = self.viewer.state()
        self.assertEqual((s["find_open"], s["marks"]), ("0", "0"))

        self.open(self.script)
        drive("keys", "ctrl+g", "text:200", "enter")
        self.assertEqual(self.viewer.wait_for(lambda s: s["top"] != "0")["top"], "199")
        for keys, zoom in ((["ctrl+plus"], "1"), (["ctrl+equal"], "2"), (["ctrl+minus"], "1"), (["ctrl+0"], "0")):
            drive("keys", *keys)
            self.assertEqual(self.viewer.state()["zoom"], zoom, keys)
        drive("keys", "ctrl+l")
        self.assertEqual(self.viewer.state()["line_numbers"], "1")
        drive("keys", "ctrl+l")
        self.assertEqual(self.viewer.state()["line_numbers"], "0")

    def test_copy_puts_the_writers_bytes_on_the_clipboard(self):
        self.open(self.small)
        drive("keys", "ctrl+a", "ctrl+c")
        out = os.path.join(self.dir, "clip")
        os.makedirs(out, exist_ok=True)
        time.sleep(0.3)
        drive("clip", windows_path(out))
        with open(os.path.join(out, "text.txt"), "rb") as f, open(self.small, "rb") as script:
            self.assertEqual(f.read(), script.read())  # Windows' line ends, CR LF
        with open(os.path.join(out, "rtf.rtf"), "rb") as f:
            self.assertEqual(f.read(), self.render("-f", "rtf", "copy.mrc"))
        with open(os.path.join(out, "html.txt"), "rb") as f:
            html = f.read()
        fragment = self.render("-f", "html", "--fragment", "copy.mrc")
        head = dict(line.split(b":", 1) for line in html.split(b"\r\n")[:5])
        start, end = int(head[b"StartFragment"]), int(head[b"EndFragment"])
        self.assertEqual(html[start:end], fragment)
        self.assertEqual(int(head[b"EndHTML"]), len(html))

    def test_export_equals_the_renderer(self):
        self.open(self.small)
        rows = (("html", "out.html"), ("rtf", "out.rtf"), ("ansi --colors=24bit", "out.ans"))
        for n, (kind, name) in enumerate(rows, 1):
            target = os.path.join(self.dir, name)
            drive("keys", "ctrl+e")
            drive("dialog", windows_path(target), str(n))
            deadline = time.monotonic() + 20
            while not os.path.exists(target) and time.monotonic() < deadline:
                time.sleep(0.1)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), self.render("-f", *kind.split(), "copy.mrc"), kind)

    def test_reload_when_replaced_and_by_f5(self):
        path = os.path.join(self.dir, "changing.mrc")
        with open(path, "w") as f:
            f.write("alias a { echo 1 }\r\n")
        self.open(path)
        # Replaced by a rename, as editors save.
        with open(path + ".new", "w") as f:
            f.write("alias a { echo 1 }\r\nalias b { echo 2 }\r\nalias c { echo 3 }\r\n")
        os.replace(path + ".new", path)
        self.viewer.wait_for(lambda s: s["lines"] == "4", timeout=15)
        with open(path, "a") as f:
            f.write("alias d { echo 4 }\r\n")
        drive("keys", "f5")
        self.viewer.wait_for(lambda s: s["lines"] == "5", timeout=15)

    def test_hostile_files(self):
        base = os.path.join(self.dir, "hostile")
        os.makedirs(base, exist_ok=True)
        with open(self.small, "rb") as f:
            script = f.read()
        deep = os.path.join(base, *(["d" * 60] * 5))
        os.makedirs(deep, exist_ok=True)
        rows = [
            # (what, path, opens)
            ("a 0-byte file", os.path.join(base, "empty.mrc"), b"", False),
            ("a directory", os.path.join(base, "folder.mrc"), None, False),
            ("a name outside the code page", os.path.join(base, "ψυχή-日本-ü.mrc"), script, True),
            ("a path longer than 260 characters", os.path.join(deep, "long.mrc"), script, True),
        ]
        for what, path, content, opens in rows:
            with self.subTest(what):
                self.open(self.script)
                if content is None:
                    os.makedirs(path, exist_ok=True)
                else:
                    with open(path, "wb") as f:
                        f.write(content)
                if what.startswith("a path longer"):
                    self.assertGreater(len(windows_path(path)), 260)
                refused = drive("drop", windows_path(path), check=False).returncode != 0
                self.assertEqual(refused, not opens)
                s = self.viewer.shown(path) if opens else self.viewer.shown(self.script)
                self.assertEqual(s["file"], windows_path(path if opens else self.script))

        with self.subTest("a file held open by an editor, sharing reads only"):
            held = os.path.join(base, "held.mrc")
            with open(held, "wb") as f:
                f.write(script)
            holder = subprocess.Popen([HOLD_OPEN, windows_path(held)], stdout=subprocess.PIPE,
                                      stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                self.assertEqual(holder.stdout.readline().strip(), b"held")
                self.assertEqual(drive("drop", windows_path(held), check=False).returncode, 0)
                self.assertEqual(self.viewer.shown(held)["lines"], "6")
            finally:
                holder.stdin.close()
                holder.stdout.close()
                holder.wait(timeout=30)

        with self.subTest("a script changed while it is being coloured"):
            big = os.path.join(base, "big.mrc")
            subprocess.run([GEN, "--profile", "real", "--size", "8M", "--seed", "7", "--out", big], check=True)
            drive("drop", windows_path(big))
            with open(big, "w") as f:
                f.write("alias after { echo changed }\r\n")
            s = self.viewer.wait_for(lambda s: s["file"] == windows_path(big) and s["lines"] == "2"
                                     and s["colouring"] == "0", timeout=60)
            self.assertEqual(s["text_size"], str(len("alias after { echo changed }\r\n")))


class StartAndScreenshot(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelvara-viewer-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_the_window_shows_the_script_coloured(self):
        script = os.path.join(self.dir, "real.mrc")
        subprocess.run([GEN, "--profile", "real", "--size", "20K", "--seed", "5", "--out", script], check=True)
        shot = os.path.join(self.dir, "shot.bmp")
        p = subprocess.run([EXE, windows_path(script)], cwd=self.dir, timeout=60,
                           env=dict(os.environ, KELVARA_SCREENSHOT=windows_path(shot)))
        self.assertEqual(p.returncode, 0)
        _, _, rows = bmp_pixels(shot)
        count = {"identifier blue": 0, "command green": 0, "label red": 0}
        want = {"identifier blue": (0, 0, 252), "command green": (0, 252, 0), "label red": (222, 0, 0)}
        for row in rows:
            for px in row:
                for name, c in want.items():
                    if all(abs(a - b) <= 24 for a, b in zip(px, c)):
                        count[name] += 1
        for name, n in count.items():
            self.assertGreater(n, 10, f"{name}: {count}")
        # The trace log of the run, beside the program's current folder.
        self.assertTrue(os.path.exists(os.path.join(self.dir, "debug.txt")))

    def test_a_file_that_cannot_be_opened_is_named_in_a_message_box(self):
        viewer = Viewer([windows_path(os.path.join(self.dir, "missing.mrc"))], self.dir)
        try:
            p = drive("message")
            self.assertIn(b"missing.mrc", p.stdout)
            s = viewer.state()
            self.assertEqual(s["file"], "")
        finally:
            viewer.close()

    def test_a_dark_desktop_starts_dark_and_a_light_one_in_the_engines_colours(self):
        key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
        wine = os.environ.get("WINE", "wine64")
        script = os.path.join(self.dir, "a.mrc")
        with open(script, "w") as f:
            f.write("alias a { echo 1 }\r\n")
        try:
            for light, theme in ((0, "1"), (1, "0")):
                subprocess.run([wine, "reg", "add", key, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", str(light),
                                "/f"], check=True, capture_output=True)
                viewer = Viewer([windows_path(script)], self.dir)
                try:
                    self.assertEqual(viewer.shown(script)["theme"], theme, f"AppsUseLightTheme {light}")
                finally:
                    viewer.close()
        finally:
            subprocess.run([wine, "reg", "delete", key, "/v", "AppsUseLightTheme", "/f"], capture_output=True)

    def test_a_log_that_cannot_be_written_is_said_once_in_the_window(self):
        os.mkdir(os.path.join(self.dir, "debug.txt"))  # in the way of the log
        script = os.path.join(self.dir, "a.mrc")
        with open(script, "w") as f:
            f.write("alias a { echo 1 }\r\n")
        viewer = Viewer([windows_path(script)], self.dir)
        try:
            s = viewer.shown(script)
            self.assertIn("debug.txt", s["notice"])
            drive("keys", "f5")
            time.sleep(1)
            s = viewer.shown(script)
            self.assertIn("debug.txt", s["notice"])
        finally:
            viewer.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
