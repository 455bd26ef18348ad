"""The Python package as a user installs it from the source tree: pip builds
it offline (no index) into a new virtual environment that sees the system's
Pygments, and as a wheel; Pygments in that environment then finds the lexer
and style by their entry points and colours as the build tree's package does.

  pip_install_test.py BUILD_DIR PACKAGE_SOURCE_DIR

BUILD_DIR is a CMake build of the project with the package built; pip's
build uses it (--config-settings build-dir) instead of building anew.
"""
import hashlib
import base64
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve()
SOURCE = Path(sys.argv[2]).resolve()
SCRIPT = b"on *:TEXT:!hi*:#:{ msg $chan hi $nick | ; done\r\n}\r\nalias -l greet { echo -a $1- }\r\n"


def environment(sanitizer_runtime):
    """The test's environment without the build tree's package on the path;
    the sanitizers' runtime only where the module is loaded."""
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    env["PIP_NO_INDEX"] = "1"
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    if not sanitizer_runtime:
        env.pop("LD_PRELOAD", None)
    return env


def run(command, sanitizer_runtime=False, stdin=None):
    result = subprocess.run(command, input=stdin, capture_output=True, env=environment(sanitizer_runtime))
    if result.returncode != 0:
        raise AssertionError(f"{command} failed:\n{result.stdout.decode()}\n{result.stderr.decode()}")
    return result.stdout


class PipInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.venv = Path(cls.scratch.name) / "venv"
        run([sys.executable, "-m", "venv", "--system-site-packages", str(cls.venv)])
        cls.python = str(cls.venv / "bin" / "python")
        cls.build_setting = ["--config-settings", f"build-dir={BUILD}"]

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_wheel_holds_the_package_and_a_true_record(self):
        wheels = Path(self.scratch.name) / "wheels"
        run([self.python, "-m", "pip", "wheel", "--no-deps", "-w", str(wheels), *self.build_setting,
             str(SOURCE)])
        (wheel,) = wheels.glob("kelvara-*.whl")
        tag = "cp%d%d" % sys.version_info[:2]
        self.assertIn(f"-{tag}-{tag}-", wheel.name)
        with zipfile.ZipFile(wheel) as z:
            names = set(z.namelist())
            info = next(n.split("/")[0] for n in names if n.endswith(".dist-info/RECORD"))
            for name in ("kelvara/__init__.py", "kelvara/pygments_plugin.py", f"{info}/METADATA",
                         f"{info}/entry_points.txt", f"{info}/WHEEL"):
                self.assertIn(name, names)
            self.assertTrue(any(n.startswith("kelvara/_engine.") and n.endswith(".so") for n in names))
            self.assertIn(b"[pygments.lexers]\nmirc = kelvara.pygments_plugin:MircLexer",
                          z.read(f"{info}/entry_points.txt"))
            record = z.read(f"{info}/RECORD").decode().splitlines()
            self.assertEqual({line.split(",")[0] for line in record}, names)
            for line in record:
                name, digest, size = line.split(",")
                if name.endswith("RECORD"):
                    continue
                data = z.read(name)
                expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
                self.assertEqual((digest, int(size)), ("sha256=" + expected, len(data)), name)

    def test_installed_package_is_found_by_pygments(self):
        run([self.python, "-m", "pip", "install", *self.build_setting, str(SOURCE)])
        where = run([self.python, "-c", "import kelvara; print(kelvara.__file__)"], True).decode()
        self.assertTrue(where.startswith(str(self.venv)), where)
        # The lexer by its alias and the style by its name, as pygmentize
        # finds them; the same colours as the package in the build tree.
        command = ["-m", "pygments", "-l", "mrc", "-f", "html", "-O", "style=kelvara,noclasses"]
        installed = run([self.python, *command], True, SCRIPT)
        build_tree = subprocess.run([sys.executable, *command], input=SCRIPT, capture_output=True, check=True,
                                    env={**os.environ, "PYTHONPATH": str(BUILD / "python")}).stdout
        self.assertEqual(installed, build_tree)
        self.assertIn(b'<span style="color: #FC7F00">on</span>', installed)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
