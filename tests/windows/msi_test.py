#!/usr/bin/env python3
"""The installer (kelvara-VERSION-win64.msi) under Wine, in a Wine prefix made
fresh for the test and removed after it.

In order, as a user meets them: installed silently beside an association of
.mrc files that the user chose, then one of the machine's, which it keeps;
uninstalled; installed where no program has .mrc files: files, registry
keys, the association, the PATH entry beside the user's own, one entry in
the installed programs, the programs run from the PATH, the Start menu
entry and the association's Open verb start the viewer; replaced by a newer
version (one entry, its files), which an older one cannot replace;
uninstalled, leaving no file, key or PATH entry and the user's own PATH as
it was.

usage: msi_test.py   with, in the environment,
  WINE, WINESERVER          Wine's 64-bit loader and its server
  KELVARA_MSI               the installer
  KELVARA_MSI_FILES         the folder of the files it installs
  KELVARA_MSI_VERSION       its version
  KELVARA_MSI_NEWER, KELVARA_MSI_NEWER_FILES, KELVARA_MSI_NEWER_VERSION
                            the same for a newer version, whose README differs
"""
import getpass
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

WINE = os.environ["WINE"]
WINESERVER = os.environ["WINESERVER"]
OLD = (os.environ["KELVARA_MSI"], os.environ["KELVARA_MSI_FILES"], os.environ["KELVARA_MSI_VERSION"])
NEW = (os.environ["KELVARA_MSI_NEWER"], os.environ["KELVARA_MSI_NEWER_FILES"], os.environ["KELVARA_MSI_NEWER_VERSION"])

# What the installer puts in place: the files, and the registry values
# (key, value name or None for the key's default, data) that it writes,
# all of them the current user's. INSTALLDIR stands for the install folder.
FILES = ["kelvara.exe", "kelvara-render.exe", "kelvara-lsp.exe", "README.md", "LICENSE.txt", "editors.md",
         "kelvara.html"]
CLASSES = r"HKCU\Software\Classes"
VALUES = [
    (CLASSES + r"\Kelvara.mrc", None, "Script mIRC"),
    (CLASSES + r"\Kelvara.mrc\DefaultIcon", None, '"INSTALLDIR\\kelvara.exe",0'),
    (CLASSES + r"\Kelvara.mrc\shell\open\command", None, '"INSTALLDIR\\kelvara.exe" "%1"'),
    (CLASSES + r"\.mrc\OpenWithProgids", "Kelvara.mrc", ""),
    (CLASSES + r"\Applications\kelvara.exe\SupportedTypes", ".mrc", ""),
]
# The keys that are the installer's alone, gone once it is uninstalled.
OWN_KEYS = [r"HKCU\Software\Kelvara", CLASSES + r"\Kelvara.mrc", CLASSES + r"\Applications\kelvara.exe",
            r"HKLM\Software\Classes\Kelvara.mrc"]
USER_PATH = r"C:\tools;C:\Program Files\Other"  # the user's own PATH entries


def windows_path(path):
    """The Linux path as Windows names it under Wine: drive Z: is /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Installer(unittest.TestCase):
    """One Wine prefix for the steps, which run in the order of their names."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="kelvara-msi-wine-")
        # The Start menu entry makes no menu entry on the Linux desktop.
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        cls.addClassCleanup(shutil.rmtree, cls.prefix, ignore_errors=True)
        subprocess.run([WINESERVER, "-p", "300"], env=cls.env, check=True)
        cls.addClassCleanup(cls.end_wine)
        cls.wine(["wineboot", "--init"])
        profile = os.path.join(cls.prefix, "drive_c", "users", getpass.getuser())
        cls.install_dir = os.path.join(profile, "AppData", "Local", "Programs", "Kelvara")
        cls.start_menu_entry = os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                            "Programs", "Kelvara.lnk")
        windows_profile = "C:\\users\\" + getpass.getuser()
        cls.windows_install_dir = windows_profile + "\\AppData\\Local\\Programs\\Kelvara\\"
        cls.windows_start_menu_entry = windows_profile + \
            "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kelvara.lnk"
        cls.script = os.path.join(cls.prefix, "a script.mrc")
        with open(cls.script, "w") as f:
            f.write("alias hello { echo -a hi }\n")

    @classmethod
    def end_wine(cls):
        """Ends the prefix's server and every Windows process of the prefix."""
        subprocess.run([WINESERVER, "-k"], env=cls.env)
        subprocess.run([WINESERVER, "-w"], env=cls.env, timeout=60)

    @classmethod
    def wine(cls, args, timeout=300):
        """Runs a Windows program of the prefix: its exit status and output.
        The output goes through a file, not a pipe: the prefix's services,
        which wineboot and msiexec start, would inherit a pipe and hold it
        open after the program has ended."""
        with tempfile.TemporaryFile() as out:
            p = subprocess.run([WINE, *args], env=cls.env, stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.STDOUT, timeout=timeout)
            out.seek(0)
            return p.returncode, out.read().decode("utf-8", "replace")

    def msiexec(self, *args):
        return self.wine(["msiexec", *args, "/qn"])[0]

    def reg_value(self, key, name):
        """The value's data, or None where the key or the value is absent."""
        rc, out = self.wine(["reg", "query", key, *(["/v", name] if name else ["/ve"])])
        if rc != 0:
            return None
        for line in out.splitlines():
            m = re.match(r"^ {4}(.*?) {4}(REG_\w+)(?: {4}(.*))?$", line.rstrip("\r"))
            if m and m.group(1).lower() == (name or "(Default)").lower():
                # reg's words for a key without a default value
                return None if name is None and m.group(3) == "(value not set)" else m.group(3) or ""
        return None

    def key_exists(self, key):
        return self.wine(["reg", "query", key])[0] == 0

    def set_value(self, key, name, data):
        rc, out = self.wine(["reg", "add", key, *(["/v", name] if name else ["/ve"]), "/d", data, "/f"])
        self.assertEqual(rc, 0, out)

    def installed_programs(self):
        """The names in Wine's list of installed programs."""
        rc, out = self.wine(["uninstaller", "--list"])
        self.assertEqual(rc, 0, out)
        return [line.split("|||", 1)[1].strip() for line in out.splitlines() if "|||" in line]

    def product_codes(self):
        """The product codes of the installed programs named Kelvara."""
        rc, out = self.wine(["uninstaller", "--list"])
        return [line.split("|||", 1)[0].strip() for line in out.splitlines() if line.endswith("|||Kelvara")]

    def path_entries(self):
        path = self.reg_value(r"HKCU\Environment", "PATH")
        return path.split(";") if path is not None else None

    def started(self, what):
        """Waits (up to 60 s) for a process of the prefix whose command line
        runs the installed kelvara.exe, ends it and returns its arguments."""
        exe = (self.windows_install_dir + "kelvara.exe").lower()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        argv = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        ours = ("WINEPREFIX=" + self.prefix).encode() in f.read().split(b"\0")
                except OSError:
                    continue
                if ours and argv and argv[0].lower() == exe:
                    os.kill(int(pid), 9)
                    return argv[1:]
            time.sleep(0.2)
        self.fail("kelvara.exe did not start from " + what)

    def assert_installed(self, files):
        """Every file of the folder `files` installed byte for byte, every
        registry value written."""
        for name in FILES:
            with self.subTest(file=name):
                with open(os.path.join(self.install_dir, name), "rb") as got, \
                        open(os.path.join(files, name), "rb") as want:
                    self.assertEqual(got.read(), want.read())
        for key, name, data in VALUES:
            with self.subTest(key=key, value=name):
                self.assertEqual(self.reg_value(key, name), data.replace("INSTALLDIR\\", self.windows_install_dir))

    def test_0_per_user_package(self):
        # Installs without administrator rights: the summary's word count
        # says that no elevation is needed, and no ALLUSERS makes it per
        # machine.
        summary = subprocess.run(["msiinfo", "suminfo", OLD[0]], capture_output=True, text=True, check=True).stdout
        word_count = re.search(r"(?m)^Source: (\d+)", summary)
        self.assertTrue(word_count and int(word_count.group(1)) & 8, summary)
        properties = subprocess.run(["msiinfo", "export", OLD[0], "Property"], capture_output=True, text=True,
                                    check=True).stdout
        self.assertNotIn("ALLUSERS", properties)
        self.assertIn("ProductVersion\t%s\n" % OLD[2], properties)

    def test_1_keeps_the_associations_of_others(self):
        # The user's program for .mrc files, or the machine's, stays the
        # default; Kelvara is offered beside it. The user has no PATH of
        # their own here: the PATH value goes with the uninstall.
        for key in [CLASSES + r"\.mrc", r"HKLM\Software\Classes\.mrc"]:
            with self.subTest(key=key):
                self.set_value(key, None, "Editor.mrc")
                try:
                    self.install_beside(key)
                finally:
                    self.wine(["reg", "delete", key, "/f"])

    def install_beside(self, key):
        self.assertEqual(self.msiexec("/i", windows_path(OLD[0])), 0)
        if key.startswith("HKLM"):  # no default of the user's over the machine's
            self.assertIsNone(self.reg_value(CLASSES + r"\.mrc", None))
        self.assertEqual(self.reg_value(key, None), "Editor.mrc")
        self.assertEqual(self.reg_value(CLASSES + r"\.mrc\OpenWithProgids", "Kelvara.mrc"), "")
        self.assertEqual(self.path_entries()[0], self.windows_install_dir)
        self.assertEqual(self.msiexec("/x", windows_path(OLD[0])), 0)
        self.assertEqual(self.reg_value(key, None), "Editor.mrc")
        self.assertFalse(self.key_exists(CLASSES + r"\.mrc\OpenWithProgids"))
        self.assertIsNone(self.path_entries())

    def test_2_install(self):
        self.set_value(r"HKCU\Environment", "PATH", USER_PATH)
        self.assertEqual(self.msiexec("/i", windows_path(OLD[0])), 0)
        self.assert_installed(OLD[1])
        self.assertEqual(self.reg_value(CLASSES + r"\.mrc", None), "Kelvara.mrc")
        self.assertEqual(self.path_entries(), [self.windows_install_dir] + USER_PATH.split(";"))
        self.assertEqual(self.installed_programs(), ["Kelvara"])
        self.assertTrue(os.path.isfile(self.start_menu_entry))
        # Nothing of the machine's.
        self.assertFalse(self.key_exists(r"HKLM\Software\Classes\Kelvara.mrc"))
        self.assertFalse(self.key_exists(r"HKLM\Software\Classes\.mrc"))

    def test_3_programs_on_the_path(self):
        # A new console finds the command-line programs by name.
        for program in ["kelvara-render", "kelvara-lsp"]:
            with self.subTest(program=program):
                rc, out = self.wine(["cmd", "/c", program, "--version"])
                self.assertEqual(rc, 0, out)
                self.assertIn(OLD[2], out)

    def test_4_start_menu_entry_and_open_verb(self):
        # The Start menu entry starts the viewer with no file.
        self.assertEqual(self.wine(["start", self.windows_start_menu_entry])[0], 0)
        self.assertEqual(self.started("the Start menu entry"), [])
        # A script opened from the shell: the command of the Open verb of
        # the ProgID that .mrc names, with the script for %1. (Wine's shell
        # reads the machine's classes alone, where Windows reads the user's
        # first: the test follows the keys as Windows does and runs the
        # command.)
        progid = self.reg_value(CLASSES + r"\.mrc", None)
        command = self.reg_value(CLASSES + "\\" + progid + r"\shell\open\command", None)
        argv = [(quoted or bare).replace("%1", windows_path(self.script))
                for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', command)]
        with subprocess.Popen([WINE, *argv], cwd=self.prefix, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
            self.assertEqual(self.started("the Open verb"), [windows_path(self.script)])

    def test_5_newer_version_replaces_the_older(self):
        self.assertEqual(self.msiexec("/i", windows_path(NEW[0])), 0)
        self.assert_installed(NEW[1])
        self.assertEqual(self.installed_programs(), ["Kelvara"])
        self.assertEqual(self.wine(["cmd", "/c", "kelvara-render", "--version"])[0], 0)
        self.assertEqual(self.reg_value(CLASSES + r"\.mrc", None), "Kelvara.mrc")
        self.assertEqual(self.path_entries(), [self.windows_install_dir] + USER_PATH.split(";"))
        versions = [self.reg_value(r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\%s" % code,
                                   "DisplayVersion") for code in self.product_codes()]
        self.assertEqual(versions, [NEW[2]])

    def test_6_older_version_refused(self):
        self.assertNotEqual(self.msiexec("/i", windows_path(OLD[0])), 0)
        self.assert_installed(NEW[1])
        self.assertEqual(self.installed_programs(), ["Kelvara"])

    def test_7_uninstall_leaves_nothing(self):
        # The trace log of the viewer started from the Start menu, which
        # runs it in the install folder, goes too.
        with open(os.path.join(self.install_dir, "debug.txt"), "w") as log:
            log.write("a run's trace\n")
        self.assertEqual(self.msiexec("/x", windows_path(NEW[0])), 0)
        self.assertFalse(os.path.exists(self.install_dir))
        self.assertFalse(os.path.exists(os.path.dirname(self.install_dir)))  # Programs, made for it
        self.assertFalse(os.path.exists(self.start_menu_entry))
        for key in OWN_KEYS + [CLASSES + r"\.mrc"]:
            with self.subTest(key=key):
                self.assertFalse(self.key_exists(key))
        self.assertEqual(self.path_entries(), USER_PATH.split(";"))
        self.assertEqual(self.installed_programs(), [])
        self.assertNotEqual(self.wine(["cmd", "/c", "kelvara-render", "--version"])[0], 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
