"""The Python package: the Pygments lexer's tokens cover every character of
a script in order, on generated scripts and hostile inputs; a leading
byte-order mark is no part of the script; the categories give the colours
the renderer writes, and the lexer those of the renderer; the plugin is
found by name, file name and style name; Python-Markdown's codehilite shows
the engine's token classes.

  pygments_test.py KELVARA_RENDER KELVARA_GEN     (kelvara on PYTHONPATH)
"""
import re
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

import markdown
import pygments
from pygments.lexers import get_lexer_by_name, get_lexer_for_filename
from pygments.styles import get_style_by_name
from pygments.token import STANDARD_TYPES, Keyword, Name, Text

import kelvara
from kelvara.pygments_plugin import CATEGORY_TOKENS, KelvaraDarkStyle, KelvaraStyle, MircLexer

RENDER = GEN = None
SCRIPT = "on *:TEXT:hi*:#:{\r\n  if (%n > 1) { msg $chan hello @win }\r\n}\r\n; note\r\n"


def generated_scripts(count=12, size="24K", stray=0):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([GEN, "--dir", d, "--count", str(count), "--size", size, "--seed", "7",
                        "--stray", str(stray)], check=True)
        return [p.read_bytes() for p in sorted(Path(d).glob("*.mrc"))]


def real_shaped_scripts(count):
    """Scripts shaped as real ones, in sizes, encodings, byte-order marks and line ends."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([GEN, "--profile", "real", "--dir", d, "--count", str(count), "--seed", "11"],
                       check=True)
        return [p.read_bytes() for p in sorted(Path(d).glob("*.mrc"))]


HOSTILE = {
    "empty": "",
    "NUL inside": "alias a {\x00 echo $me }\n%x\x00\x00;c\n",
    "lone CR": "alias a {\r echo %x\r}\r\r;c\r",
    "mixed line ends": "on *:JOIN:#:{\r\n echo\n}\r;x\n\r\n",
    "invalid UTF-8": b"alias \xff\xfe { echo \xc3 $me \xe2\x82 }\n".decode("utf-8", "surrogateescape"),
    "lone surrogates": "alias \ud800a { echo \udfff }",
    "four-byte characters": "menu * {\n  \U0001F600 smile:/say \U0001F600 $nick\n}\n",
    "byte order mark": "\ufeffalias a { echo }\n",
    "huge line": "alias big { echo " + "$x(%y,@z) " * 200_000 + "}",
    "only line ends": "\n\r\n\r\r\n",
    "unbalanced": "}}}{{{ ((( $a( $b( %c ) ) ) if ( while (",
    "control bytes": "".join(chr(c) for c in range(32)) + "alias a { echo }",
}


class Coverage(unittest.TestCase):
    """Pygments' lexer contract: the tokens, in order, are the text."""

    def check_covers(self, text):
        lexer = MircLexer(stripnl=False, ensurenl=False)
        pos = 0
        for index, token, value in lexer.get_tokens_unprocessed(text):
            self.assertEqual(pos, index)
            self.assertNotEqual("", value)
            self.assertIn(token, set(CATEGORY_TOKENS.values()) | {Text})
            pos += len(value)
        self.assertEqual(len(text), pos)
        # Through Pygments' own front end, which folds line ends and drops a
        # byte order mark.
        folded = text.replace("\r\n", "\n").replace("\r", "\n").removeprefix("\ufeff")
        self.assertEqual(folded,
                         "".join(v for _, v in lexer.get_tokens(text)))

    def test_generated_scripts(self):
        for k, script in enumerate(generated_scripts(stray=20)):
            with self.subTest(script=k):
                self.check_covers(script.decode("utf-8", "surrogateescape"))
                self.check_covers(script.decode("cp1252", "replace"))

    def test_hostile_inputs(self):
        for name, text in HOSTILE.items():
            with self.subTest(input=name):
                self.check_covers(text)

    def test_bytes_are_decoded_by_pygments(self):
        raw = b"alias \xff { echo \x00 $me }\r\n"
        for encoding in ("guess", "latin-1"):
            with self.subTest(encoding=encoding):
                tokens = list(MircLexer(encoding=encoding).get_tokens(raw))
                self.assertIn((Name.Builtin, "$me"), tokens)

    def test_runs_on_threads_at_once(self):
        scripts = [s.decode("latin-1") for s in generated_scripts(count=4)]
        want = [list(MircLexer().get_tokens(s)) for s in scripts]
        got = [None] * len(scripts)

        def lex(k):
            got[k] = list(MircLexer().get_tokens(scripts[k]))

        threads = [threading.Thread(target=lex, args=(k,)) for k in range(len(scripts))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(want, got)


MARK = b"\xef\xbb\xbf"
ALIAS = (Keyword.Declaration.Alias, "alias")


class ByteOrderMark(unittest.TestCase):
    """A leading UTF-8 byte-order mark is no part of the script, however the
    lexer gets it; a mark further on is text."""

    def test_through_the_lexer(self):
        rows = [  # what, input, lexer options, the text after Pygments' front end
            ("at the start", "\ufeffalias foo {\n echo }\n", {}, "alias foo {\n echo }\n"),
            ("in the middle", "alias foo {\n\ufeff echo }\n", {}, "alias foo {\n\ufeff echo }\n"),
            ("alone", "\ufeff", {}, ""),
            ("UTF-8 bytes", MARK + b"alias foo { }\n", {"encoding": "utf-8"}, "alias foo { }\n"),
            ("UTF-8 bytes, guessed", MARK + b"alias foo { }\n", {"encoding": "guess"}, "alias foo { }\n"),
            ("Windows-1252 bytes", MARK + b"alias caf\xe9 { }\n", {"encoding": "latin-1"},
             "alias caf\xe9 { }\n"),
            ("Windows-1252 bytes, guessed", MARK + b"alias caf\xe9 { }\n", {"encoding": "guess"},
             "alias caf\xe9 { }\n"),
        ]
        for what, given, options, text in rows:
            with self.subTest(what):
                tokens = list(MircLexer(stripnl=False, ensurenl=False, **options).get_tokens(given))
                self.assertEqual(text, "".join(v for _, v in tokens))
                if text.startswith("alias"):
                    self.assertEqual(ALIAS, tokens[0])

    def test_categories_and_unprocessed_tokens(self):
        script = b"alias foo {\r\n echo $me\r\n}\r\n"
        self.assertEqual(script, kelvara.script_text(MARK + script))
        self.assertEqual(kelvara.categories(script), kelvara.categories(MARK + script))
        self.assertEqual(b"", kelvara.categories(MARK))
        self.assertEqual(b"x\r\n" + MARK, kelvara.script_text(b"x\n" + MARK))
        # A lexer called without Pygments' front end leaves the mark in the
        # default colours and colours what follows it.
        tokens = list(MircLexer().get_tokens_unprocessed("\ufeffalias foo { }"))
        self.assertEqual([(0, Text, "\ufeff"), (1, *ALIAS)], tokens[:2])

    def test_pygmentize_from_standard_input(self):
        r = subprocess.run([sys.executable, "-m", "pygments", "-l", "mrc", "-f", "html"],
                           input=MARK + b"alias foo { echo }\n", capture_output=True)
        self.assertEqual(0, r.returncode, r.stderr)
        page = r.stdout.decode()
        self.assertIn('<span class="kd kd-Alias">alias</span>', page)
        self.assertNotIn("\ufeff", page)


def runs_colours(script):
    """The text colour per position, from kelvara-render --format runs."""
    with tempfile.NamedTemporaryFile(suffix=".mrc") as f:
        f.write(script)
        f.flush()
        out = subprocess.run([RENDER, f.name, "--format", "runs"], capture_output=True,
                             check=True, text=True).stdout
    colours = []
    for line in out.splitlines():
        start, end, text = line.split()[:3]
        colours += ["#" + text.upper()] * (int(end) - int(start))
    return colours


class Categories(unittest.TestCase):
    def test_category_colours_are_the_renderers(self):
        table = kelvara.colour_table()
        default = kelvara.default_colours[0]
        for k, script in enumerate(generated_scripts(count=6) + [SCRIPT.encode()]):
            with self.subTest(script=k):
                cats = kelvara.categories(script)
                mine = [table[c - 1][0] if c else default for c in cats]
                self.assertEqual(runs_colours(script), mine)

    def test_renderer_and_lexer_agree_on_real_shaped_scripts(self):
        # Through Pygments' front end, as pygmentize decodes a file (UTF-8,
        # else one character per byte), against the renderer's colours of
        # the same bytes, one line end against one.
        table = kelvara.colour_table()
        colour_of = {token: table[cat][0] for cat, token in CATEGORY_TOKENS.items()}
        scripts = real_shaped_scripts(30)
        self.assertTrue(any(s.startswith(MARK) for s in scripts))
        for k, script in enumerate(scripts):
            with self.subTest(script=k, marked=script.startswith(MARK)):
                try:
                    text, encoding = script.decode("utf-8"), "utf-8"
                except UnicodeDecodeError:
                    text, encoding = script.decode("latin-1"), "latin-1"
                lexed = []
                for token, value in MircLexer(stripnl=False, ensurenl=False).get_tokens(text):
                    lexed += [colour_of.get(token, kelvara.default_colours[0])] * len(value)
                per_byte = runs_colours(script)
                loaded = kelvara.script_text(script)
                rendered = []
                for b, byte in enumerate(loaded):
                    first = encoding == "latin-1" or byte & 0xC0 != 0x80
                    if first and not (byte == 0x0A and b and loaded[b - 1] == 0x0D):
                        rendered.append(per_byte[b])
                self.assertEqual(len(rendered), len(lexed))
                differ = next((i for i, (a, b) in enumerate(zip(rendered, lexed)) if a != b), None)
                self.assertIsNone(differ, "first difference at character %s" % differ)

    def test_categories_name_tokens(self):
        tokens = list(MircLexer().get_tokens(SCRIPT))
        for want in [(Keyword.Declaration.On, "on"), (Name.Function.Event, "TEXT"),
                     (Keyword, "if"), (Name.Variable, "%n"), (Keyword.Pseudo, "msg"),
                     (Name.Builtin, "$chan"), (Name.Variable.Global, "@win")]:
            self.assertIn(want, tokens)

    def test_line_ends_and_wide_characters_keep_their_place(self):
        # A bare LF becomes two bytes for the engine, a character of four
        # bytes one character for Pygments: the token after both still lines up.
        text = "alias \U0001F600 {\n echo $me\n}"
        self.assertIn((Name.Builtin, "$me"), list(MircLexer().get_tokens(text)))


class Plugin(unittest.TestCase):
    def test_found_by_name_file_and_style(self):
        for name in ("mrc", "mirc"):
            self.assertIsInstance(get_lexer_by_name(name), MircLexer)
        self.assertIsInstance(get_lexer_for_filename("a.mrc"), MircLexer)
        self.assertIs(get_style_by_name("kelvara"), KelvaraStyle)
        self.assertIs(get_style_by_name("kelvara-dark"), KelvaraDarkStyle)

    def test_style_has_the_engines_colours(self):
        self.assertEqual("#ffffff", KelvaraStyle.background_color.lower())
        for cat, token in CATEGORY_TOKENS.items():
            want = kelvara.colour_table()[cat][0][1:].lower()
            self.assertEqual(want, KelvaraStyle.style_for_token(token)["color"].lower())

    def test_styles_are_the_renderers_themes(self):
        # Each style shows a category as the renderer's page in that theme
        # does: the rules of its style sheet, --print-css --theme=NAME.
        for style, theme in ((KelvaraStyle, "light"), (KelvaraDarkStyle, "dark")):
            sheet = subprocess.run([RENDER, "--no-config", "--print-css", "--theme=" + theme],
                                   capture_output=True, text=True, check=True).stdout
            rules = dict(re.findall(r"^\.kv-([a-z-]+)\{(.*)\}$", sheet, re.M))
            pre = re.search(r"^pre\.kv-pre\{color:(#\w+);background:(#\w+)\}$", sheet, re.M)
            with self.subTest(style=style.name):
                self.assertEqual(pre.group(2).lower(), style.background_color.lower())
                self.assertEqual(pre.group(1)[1:].lower(), style.style_for_token(Text)["color"].lower())
                for name, (cat, token) in zip(kelvara.category_names, CATEGORY_TOKENS.items()):
                    rule = rules[name]
                    got = style.style_for_token(token)
                    self.assertIn("color:#" + got["color"].upper(), rule)
                    self.assertEqual("font-weight:bold" in rule, got["bold"])

    def test_every_style_applies(self):
        # Each token type is a standard one or a subtype of one, which every
        # style colours.
        monokai = get_style_by_name("monokai")
        for token in set(CATEGORY_TOKENS.values()):
            self.assertTrue(token in STANDARD_TYPES or token.parent in STANDARD_TYPES, token)
            styled = token if token in monokai else token.parent
            self.assertIsNotNone(monokai.style_for_token(styled)["color"], token)

    def test_pygmentize(self):
        r = subprocess.run([sys.executable, "-m", "pygments", "-l", "mrc", "-f", "html"],
                           input=SCRIPT, capture_output=True, text=True)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertIn('<span class="kd kd-On">on</span>', r.stdout)
        self.assertIn('<span class="nv">%n</span>', r.stdout)

    def test_markdown_codehilite(self):
        page = markdown.markdown("Text.\n\n```mrc\n" + SCRIPT + "```\n\n```\nplain $x\n```\n",
                                 extensions=["fenced_code", "codehilite"])
        for html in ('<span class="kd kd-On">on</span>', '<span class="nf nf-Event">TEXT</span>',
                     '<span class="kp">msg</span>', '<span class="nb">$chan</span>',
                     '<span class="c">; note</span>'):
            self.assertIn(html, page)
        self.assertIn("plain $x", page)


if __name__ == "__main__":
    RENDER, GEN = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
