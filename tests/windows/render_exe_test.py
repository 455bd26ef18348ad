#!/usr/bin/env python3
"""kelvara-render.exe under Wine, against the Linux kelvara-render.

Every output kind byte for byte as the Linux build writes it, on scripts
shaped like real ones (kelvara-gen --profile real), and what differs on
Windows: drive letters and backslashes, names outside the ANSI code page,
standard output to a file and to a pipe (no CR added), an output file that
another program holds open, Ctrl+C during a batch and during a traced render.

usage: render_exe_test.py   with, in the environment,
  KELVARA_RENDER_EXE  a command that starts kelvara-render.exe (a wrapper
                      that runs it under Wine)
  KELVARA_HOLD_OPEN   the same for hold_open.exe (tests/windows/hold_open.cpp)
  KELVARA_RENDER      the Linux kelvara-render
  KELVARA_GEN         the Linux kelvara-gen
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

EXE = os.environ["KELVARA_RENDER_EXE"]
HOLD_OPEN = os.environ["KELVARA_HOLD_OPEN"]
LINUX = os.environ["KELVARA_RENDER"]
GEN = os.environ["KELVARA_GEN"]
KINDS = ["runs", "html", "ansi", "rtf", "irc", "latex", "bbcode"]


def run(program, args, cwd=None, stdout=subprocess.PIPE):
    """The program's exit code, standard output (bytes) and standard error
    (text), with no defaults from the user's configuration."""
    env = dict(os.environ, XDG_CONFIG_HOME="/nonexistent")
    env.pop("KELVARA_RENDER_OPTS", None)
    p = subprocess.run([program, *args], cwd=cwd, stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                       env=env, timeout=120)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def windows_path(path):
    """The Linux path as Windows names it under Wine: drive Z: is /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def leftovers(folder):
    return [n for n in os.listdir(folder) if n.startswith(".kelvara-")]


def once_closed(look):
    """What look() finds once Wine has closed the files of a program that has
    ended: its server closes them (and removes those deleted while open) a
    moment after the program's exit has been reported, where Windows does it
    before."""
    deadline = time.monotonic() + 10
    found = look()
    while found and time.monotonic() < deadline:
        time.sleep(0.05)
        found = look()
    return found


# The exit status of a program ended by Ctrl+C (CONTROL_C_EXIT) as Wine
# reports it: the low byte.
CONTROL_C_EXIT = 0xC000013A & 0xFF


def written(folder):
    """Every file under folder, temporary files included."""
    return [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names]


def interrupted(test, argv, ready, **popen_args):
    """Starts argv, sends it Ctrl+C once ready() holds (within 120 s) and
    returns its exit status and what it wrote to standard error; skips the
    test when the program ends before that."""
    program = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, **popen_args)
    try:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and program.poll() is None and not ready():
            time.sleep(0.01)
        if program.poll() is not None:
            test.skipTest("the program ended before Ctrl+C could be sent")
        program.send_signal(signal.SIGINT)
        code = program.wait(timeout=120)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        err = program.stderr.read().decode("utf-8", "replace")
        program.stderr.close()
    return code, err


class Shared(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kelvara-windows-")
        scripts = os.path.join(cls.dir, "scripts")
        os.mkdir(scripts)
        subprocess.run([GEN, "--profile", "real", "--dir", scripts, "--count", "3", "--seed", "2612"], check=True)
        subprocess.run([GEN, "--profile", "real", "--size", "1M", "--seed", "26", "--out",
                        os.path.join(scripts, "large.mrc")], check=True)
        cls.scripts = sorted(os.path.join(scripts, n) for n in os.listdir(scripts))
        cls.sample = cls.scripts[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def linux(self, *args):
        code, out, err = run(LINUX, list(args))
        self.assertEqual(code, 0, err)
        return out


class SameBytesAsLinux(Shared):
    def test_every_output_kind(self):
        for kind in KINDS:
            for script in self.scripts:
                with self.subTest(kind=kind, script=os.path.basename(script)):
                    code, out, err = run(EXE, ["-f", kind, script])
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(out, self.linux("-f", kind, script))

    def test_options_that_shape_the_output(self):
        for args in (["-f", "html", "-n", "--fragment"], ["-f", "html", "--classes"], ["-f", "ansi", "--colors", "16"],
                     ["-f", "rtf", "-n"], ["-f", "html", "--theme", "dark", "-r", "3:40", "-H", "5:9"],
                     ["-f", "latex", "-n", "--line-start", "10", "--tab-width", "4"]):
            with self.subTest(args=args):
                code, out, err = run(EXE, args + [self.sample])
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out, self.linux(*args, self.sample))
        with self.subTest(args=["--print-css"]):
            self.assertEqual(run(EXE, ["--print-css"])[1:], (self.linux("--print-css"), ""))

    def test_trace_log(self):
        log = os.path.join(self.dir, "exe.log")
        code, _, err = run(EXE, ["--trace", log, "-o", os.path.join(self.dir, "traced.html"), self.sample])
        self.assertEqual((code, err), (0, ""))
        code, expected, err = run(LINUX, ["--trace", "-", "-o", os.path.join(self.dir, "linux.html"), self.sample])
        with open(log, "rb") as f:
            self.assertEqual(f.read(), expected)
        self.assertEqual(leftovers(self.dir), [])


class WindowsTable(Shared):
    def test_paths(self):
        work = os.path.join(self.dir, "paths")
        sub = os.path.join(work, "sub")
        os.makedirs(sub, exist_ok=True)
        for name in ("plain.mrc", "ψυχή-日本-ü.mrc"):
            shutil.copy(self.sample, os.path.join(sub, name))
        # what, the input and the output as given (in work), the input as Linux names it
        rows = [
            ("drive letter and backslashes", windows_path(os.path.join(sub, "plain.mrc")),
             windows_path(os.path.join(sub, "plain.html")), "plain.mrc"),
            ("relative with backslashes", "sub\\plain.mrc", "sub\\plain.html", "plain.mrc"),
            ("relative with slashes", "sub/plain.mrc", "sub/plain.html", "plain.mrc"),
            ("names outside the ANSI code page", "sub\\ψυχή-日本-ü.mrc", "sub\\вывод-ü.html", "ψυχή-日本-ü.mrc"),
        ]
        for what, given_input, given_output, name in rows:
            with self.subTest(what):
                # Written, then replaced by a second run.
                for _ in range(2):
                    code, out, err = run(EXE, ["-o", given_output, given_input], cwd=work)
                    self.assertEqual((code, err, out), (0, "", b""))
                written = os.path.join(sub, given_output.replace("\\", "/").rsplit("/", 1)[1])
                with open(written, "rb") as f:
                    # the page's title is the input's base name, without its folders
                    self.assertEqual(f.read(), self.linux("-f", "html", os.path.join(sub, name)))
                os.unlink(written)
                self.assertEqual(leftovers(sub), [])
        with self.subTest("a missing file names itself, its backslashes as they are"):
            for given in ("sub\\missing-ψ.mrc", windows_path(os.path.join(sub, "missing-ψ.mrc"))):
                code, _, err = run(EXE, [given], cwd=work)
                self.assertNotEqual(code, 0)
                self.assertTrue(err.startswith("kelvara-render: " + given + ": "), err)

    def test_standard_output_to_a_file_and_to_a_pipe(self):
        # A script with CR LF, LF and lone CR line ends: the output's line
        # ends are the renderer's own, with no CR added before an LF.
        script = os.path.join(self.dir, "line-ends.mrc")
        with open(script, "wb") as f:
            f.write(b"alias a {\r\n  echo -a one\n  echo -a two\r}\r\n")
        for kind in KINDS:
            expected = self.linux("-f", kind, script)
            with self.subTest(kind=kind, to="pipe"):
                self.assertEqual(run(EXE, ["-f", kind, script])[1], expected)
            with self.subTest(kind=kind, to="file"):
                path = os.path.join(self.dir, "stdout." + kind)
                with open(path, "wb") as f:
                    code, _, err = run(EXE, ["-f", kind, script], stdout=f)
                self.assertEqual((code, err), (0, ""))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), expected)

    def test_a_reader_that_quits_early(self):
        # As `kelvara-render.exe big.mrc | more` quit at its first page: the
        # run ends quietly, as the broken pipe's signal ends it on Linux.
        large = os.path.join(self.dir, "scripts", "large.mrc")
        program = subprocess.Popen([EXE, "-f", "html", large], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        program.stdout.read(100)
        program.stdout.close()
        code = program.wait(timeout=120)
        err = program.stderr.read().decode("utf-8", "replace")
        program.stderr.close()
        self.assertEqual((code, err), (141, ""))

    def test_output_held_open_by_another_program(self):
        folder = os.path.join(self.dir, "held")
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, "out.html")
        with open(target, "wb") as f:
            f.write(b"the earlier page\n")
        holder = subprocess.Popen([HOLD_OPEN, windows_path(target)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            code, _, err = run(EXE, ["-o", windows_path(target), self.sample])
            self.assertNotEqual(code, 0)
            self.assertIn("out.html", err)
            self.assertIn("cannot write the output: Permission denied", err)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"the earlier page\n")
            self.assertEqual(leftovers(folder), [])
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
            holder.stdout.close()
        # Once let go, it is replaced.
        code, _, err = run(EXE, ["-o", windows_path(target), self.sample])
        self.assertEqual((code, err), (0, ""))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), self.linux("-f", "html", self.sample))

    def test_ctrl_c_during_a_batch(self):
        # Wine turns SIGINT to the program's process into the console's
        # Ctrl+C event, which reaches the program's handler on a thread of
        # its own.
        scripts = os.path.join(self.dir, "many")
        out = os.path.join(self.dir, "many-out")
        os.makedirs(scripts, exist_ok=True)
        subprocess.run([GEN, "--profile", "real", "--dir", scripts, "--count", "300", "--seed", "3"], check=True)
        code, _ = interrupted(self, [EXE, "-f", "html", "-j", "2", "-d", out, scripts],
                              lambda: len(written(out)) >= 20)
        self.assertNotEqual(code, 0, "Wine did not deliver Ctrl+C: the batch ran to its end")
        self.assertLess(len([n for n in written(out) if n.endswith(".html")]), 301)
        self.assertEqual(once_closed(lambda: [n for n in written(out) if os.path.basename(n).startswith(".kelvara-")]),
                         [])

    def test_ctrl_c_during_a_traced_render(self):
        # The engine writes the trace log by the name of a temporary file
        # beside it: Ctrl+C while it does leaves neither the log nor that
        # file (nor the output's). The script is large enough that the run
        # is still writing the log when Ctrl+C comes.
        folder = os.path.join(self.dir, "traced")
        os.makedirs(folder, exist_ok=True)
        script = os.path.join(folder, "big.mrc")
        subprocess.run([GEN, "--profile", "real", "--size", "8M", "--seed", "261", "--out", script], check=True)

        def log_begun():
            for n in os.listdir(folder):
                if n.startswith(".kelvara-trace."):
                    try:
                        return os.path.getsize(os.path.join(folder, n)) > 0
                    except FileNotFoundError:
                        pass
            return False

        code, err = interrupted(self, [EXE, "--trace", "trace.log", "-o", "out.html", "big.mrc"], log_begun,
                                cwd=folder)
        self.assertEqual(code, CONTROL_C_EXIT, err)
        self.assertEqual(once_closed(lambda: sorted(set(os.listdir(folder)) - {"big.mrc"})), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
