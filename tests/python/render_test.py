"""kelvara.render: every output kind and its options give, byte for byte,
what kelvara-render writes for the same script on standard input with the
same options; the options that the command line refuses are refused with
ValueError.

  render_test.py KELVARA_RENDER GOLDEN_DIR     (kelvara on PYTHONPATH)
"""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import kelvara

RENDER = GOLDEN = None

# (kind, render()'s options, the command line's options)
CASES = [
    ("runs", {}, []),
    ("html", {}, []),
    ("html", {"fragment": True, "classes": True, "css_prefix": "x-"},
     ["--fragment", "--classes", "--css-prefix=x-"]),
    ("html", {"line_numbers": True, "line_range": ["1:4", 6], "highlight_line": "2:+1", "line_start": 0},
     ["-n", "-r", "1:4", "-r", "6", "-H", "2:+1", "--line-start=0"]),
    ("html", {"theme": "dark", "title": "a <b> & c"}, ["--theme=dark", "--title", "a <b> & c"]),
    ("ansi", {}, []),
    ("ansi", {"colors": "256", "background": "none", "tab_width": 3}, ["--colors=256", "-b", "none", "--tab-width=3"]),
    ("ansi", {"theme": "high-contrast", "colors": "16", "highlight_line": [1, "3:"]},
     ["--theme=high-contrast", "--colors=16", "-H", "1", "-H", "3:"]),
    ("rtf", {"line_numbers": True}, ["-n"]),
    ("irc", {}, []),
    ("irc", {"background": "white", "theme": "dark"}, ["-b", "white", "--theme=dark"]),
    ("latex", {}, []),
    ("latex", {"wrap": False, "fragment": True, "line_numbers": True}, ["--wrap=never", "--fragment", "-n"]),
    ("latex", {"theme": "dark", "highlight_line": 2}, ["--theme=dark", "-H", "2"]),
    ("bbcode", {"fragment": True, "tab_width": 4, "line_range": ":3"}, ["--fragment", "--tab-width=4", "-r", ":3"]),
]


def native(script, kind, args):
    env = dict(os.environ, COLORTERM="truecolor")  # render()'s colours are 24-bit unless told
    r = subprocess.run([RENDER, "--no-config", "-f", kind, *args, "-"], input=script, capture_output=True, env=env)
    if r.returncode != 0:
        raise AssertionError(r.stderr.decode())
    return r.stdout


class Render(unittest.TestCase):
    def test_each_kind_and_option_as_the_command_line(self):
        for name in ("utf8.mrc", "cp1252.mrc", "lines.mrc"):
            script = (Path(GOLDEN) / name).read_bytes()
            for kind, options, args in CASES:
                with self.subTest(script=name, kind=kind, args=args):
                    self.assertEqual(kelvara.render(script, kind, **options), native(script, kind, args))

    def test_a_string_is_its_utf8(self):
        text = "alias caf\u00e9 { echo -a \u20ac $1 }\n; \u00e9\U0001F600\n"
        for kind in kelvara.kinds:
            with self.subTest(kind=kind):
                self.assertEqual(kelvara.render(text, kind), kelvara.render(text.encode(), kind))

    def test_a_theme_file_by_its_path(self):
        with tempfile.TemporaryDirectory() as d:
            path = Path(d) / "warm.theme"
            path.write_bytes(b"base = dark\r\nkeyword = #FA0 bold\r\n")
            script = (Path(GOLDEN) / "utf8.mrc").read_bytes()
            want = native(script, "html", ["--theme", str(path)])
            self.assertEqual(kelvara.render(script, "html", theme=path), want)
            self.assertEqual(kelvara.render(script, "html", theme=str(path)), want)
            path.write_bytes(b"keyword = orange\n")
            with self.assertRaises(ValueError):
                kelvara.render(script, "html", theme=path)

    def test_what_the_command_line_refuses(self):
        rows = [
            ("pdf", {}, "unknown kind 'pdf' (the kinds are runs, html, ansi, rtf, irc, latex and bbcode)"),
            ("irc", {"fragment": True}, "fragment goes only with kind html, latex or bbcode"),
            ("rtf", {"highlight_line": 1}, "highlight_line goes only with kind html, ansi or latex"),
            ("runs", {"line_range": "1:2"}, "line_range does not go with kind runs"),
            ("ansi", {"title": "t"}, "title goes only with kind html"),
            ("html", {"line_range": "3:2"}, "line_range takes lines as N:M, N:, :M, N or N:+K from 1, not '3:2'"),
            ("html", {"highlight_line": 0}, "highlight_line takes lines"),
            ("ansi", {"colors": "8"}, "colors is 24bit, 256 or 16, not '8'"),
            ("ansi", {"background": "grey"}, "background is none or white, not 'grey'"),
            ("html", {"theme": "sepia"}, "no theme 'sepia'"),
            ("html", {"css_prefix": "1a"}, "css_prefix is letters, digits"),
            ("html", {"tab_width": 65}, "tab_width is a number from 0 to 64"),
        ]
        for kind, options, message in rows:
            with self.subTest(kind=kind, options=options):
                with self.assertRaises(ValueError) as caught:
                    kelvara.render(b"alias a { echo }\r\n", kind, **options)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    RENDER, GOLDEN = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
