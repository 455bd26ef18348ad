"""Every option that kelvara-render --help lists is in its manual page and in
the bash, zsh and fish completions, and every option that these name is in
--help; the output kinds that the manual page lists are the ones that the
completions offer, and each is taken by the renderer; what the bash, zsh
and fish completions answer, with a value after a space or an "=". With the viewer: its
manual page names the options of kelvara --help, and no other.

  options_test.py RENDER MANPAGE COMPLETIONS_DIR [VIEWER VIEWER_MANPAGE]
"""
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\w-])")


def help_options(render):
    text = subprocess.run([render, "--help"], capture_output=True, text=True, check=True).stdout
    return set(OPTION.findall(text)), text


def man_version(troff):
    """The version in the page's title line: "Kelvara X.Y.Z", from the build."""
    return re.search(r'^\.TH .*"Kelvara ([^"]+)"', troff, re.M).group(1)


def version_output(program):
    return subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout


def man_section(troff, name):
    """The lines of one .SH section of a troff page."""
    lines, inside = [], False
    for line in troff.splitlines():
        if line.startswith(".SH"):
            inside = line.split(None, 1)[1].strip('"') == name
        elif inside:
            lines.append(line)
    return lines


def man_options(troff):
    """Options tagged in the OPTIONS section: the line after each .TP."""
    lines = man_section(troff, "OPTIONS")
    found = set()
    for k, line in enumerate(lines[:-1]):
        if line.startswith(".TP"):
            found |= set(OPTION.findall(lines[k + 1].replace("\\-", "-")))
    return found


def man_formats(troff):
    """The output kinds tagged inside the indented list of the format option."""
    lines = man_section(troff, "OPTIONS")
    start = next(k for k, l in enumerate(lines) if "format" in l and l.startswith(".B"))
    end = next(k for k in range(start, len(lines)) if lines[k].startswith(".RE"))
    kinds = set()
    for k in range(start, end):
        if lines[k].startswith(".TP"):
            kinds.add(lines[k + 1].split()[1])
    return kinds


def bash_options(text):
    words = re.findall(r'compgen -W "([^"]*)"', text)
    return {w for ws in words for w in ws.split() if w.startswith("-")}


def bash_formats(text):
    m = re.search(r"--format\)\s*\n\s*COMPREPLY=\(\$\(compgen .*?-W \"([^\"]*)\"", text)
    return set(m.group(1).split())


def zsh_options(text):
    found = set()
    for group in re.findall(r"\{([^}]*)\}'\[", text):  # '(excl)'{-f+,--format=}'[...]
        found |= {n.rstrip("=+") for n in group.split(",")}
    found |= set(re.findall(r"'(?:\([^)]*\))?(-{1,2}[\w-]+?)[=+]?\[", text))  # '--opt=[...]
    return found


def zsh_formats(text):
    return set(re.search(r":kind:\(([^)]*)\)", text).group(1).split())


def fish_options(text):
    found = set()
    for line in text.splitlines():
        if not line.startswith("complete "):
            continue
        found |= {"--" + n for n in re.findall(r"\s-l\s+([\w-]+)", line)}
        found |= {"-" + n for n in re.findall(r"\s-s\s+(\w)", line)}
    return found


def fish_formats(text):
    line = next(l for l in text.splitlines() if re.search(r"\s-l\s+format\b", l))
    return set(re.search(r"-a\s+'([^']*)'", line).group(1).split())


def bash_complete(completion, *words):
    """What the bash completion offers for the last of words."""
    script = (f"source {completion} 2>/dev/null; COMP_WORDS=(kelvara-render {' '.join(words)}); "
              f"COMP_CWORD={len(words)}; _kelvara_render 2>/dev/null; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
    out = subprocess.run(["bash", "-c", script], capture_output=True, text=True, check=True).stdout
    return set(out.split())


def fish_complete(completion, line):
    """What the fish completion offers at the end of line, without descriptions."""
    script = f"source {completion}; complete -C {shlex.quote(line)}"
    out = subprocess.run(["fish", "--no-config", "-c", script], capture_output=True, text=True,
                         check=True).stdout
    return {answer.split("\t")[0] for answer in out.splitlines()}


# Types a command line and Tab into an interactive zsh on a terminal of its
# own, and notes every match that the completion adds.
ZSH_TYPIST = r"""
zmodload zsh/zpty
dir=$1; line=$2; hits=$3
zpty z zsh -f -i
zpty -w z "fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd () { builtin compadd -O m \"\$@\"; (( \$#m )) && print -rl -- \$m >>$hits; builtin compadd \"\$@\" }"
zpty -w z 'print -r -- RE''ADY'
zpty -r z out '*READY*'
zpty -w -n z "$line"$'\t'
zpty -w -n z $'\C-u'
zpty -w z 'print -r -- DO''NE'
zpty -r z out '*DONE*'
zpty -d z
"""


def zsh_complete(completions, line):
    """What the zsh completion offers at the end of line."""
    with tempfile.TemporaryDirectory() as d:
        hits = Path(d) / "hits"
        hits.touch()
        subprocess.run(["zsh", "-f", "-c", ZSH_TYPIST, "zsh", str(completions), line, str(hits)],
                       check=True, timeout=60, capture_output=True)
        return set(hits.read_text().split())


class Options(unittest.TestCase):
    render = man = completions = None

    @classmethod
    def setUpClass(cls):
        cls.help, cls.help_text = help_options(cls.render)
        cls.troff = Path(cls.man).read_text()
        d = Path(cls.completions)
        cls.bash = (d / "kelvara-render.bash").read_text()
        cls.zsh = (d / "_kelvara-render").read_text()
        cls.fish = (d / "kelvara-render.fish").read_text()

    def test_help_lists_options(self):
        self.assertIn("--help", self.help)
        self.assertIn("--version", self.help)

    def test_version_is_the_projects(self):
        self.assertIn("kelvara-render " + man_version(self.troff), version_output(self.render))

    def test_each_place_names_the_options_of_help(self):
        places = {
            "manual page": man_options(self.troff),
            "bash completion": bash_options(self.bash),
            "zsh completion": zsh_options(self.zsh),
            "fish completion": fish_options(self.fish),
        }
        for place, found in places.items():
            with self.subTest(place=place):
                self.assertEqual(set(), self.help - found, f"options of --help missing from the {place}")
                self.assertEqual(set(), found - self.help, f"options of the {place} not in --help")

    def test_completions_offer_the_output_kinds_of_the_manual_page(self):
        kinds = man_formats(self.troff)
        self.assertIn("html", kinds)
        for place, found in {"bash": bash_formats(self.bash), "zsh": zsh_formats(self.zsh),
                             "fish": fish_formats(self.fish)}.items():
            with self.subTest(place=place):
                self.assertEqual(kinds, found)

    def test_bash_completion_answers(self):
        completion = Path(self.completions) / "kelvara-render.bash"
        with tempfile.TemporaryDirectory() as d:
            for name in ("a.mrc", "C.MRC", "b.txt"):
                (Path(d) / name).write_text("")
            (Path(d) / "sub").mkdir()
            # A value after "=" comes as one word ("--format=h") where "="
            # does not break words, else as "--format" "=" "h", or "--format"
            # "=" right after the "=".
            cases = [
                (["--fo"], {"--format", "--follow-links"}),
                (["--format", ""], man_formats(self.troff)),
                (["--format", "h"], {"html"}),
                (["-f", "r"], {"runs", "rtf"}),
                (["--format=h"], {"--format=html"}),
                (["--format", "=", "h"], {"html"}),
                (["--format", "="], man_formats(self.troff)),
                (["--colors=2"], {"--colors=24bit", "--colors=256"}),
                (["--colors", "=", "1"], {"16"}),
                (["--background=n"], {"--background=none"}),
                (["--paging=a"], {"--paging=auto", "--paging=always"}),
                (["--theme", "=", "high"], {"high-contrast"}),
                (["--theme", "=", d + "/b"], {d + "/b.txt"}),  # a theme file
                (["--theme=h"], {"--theme=high-contrast"}),
                (["--output-dir", "=", d + "/s"], {d + "/sub"}),
                ([d + "/"], {d + "/a.mrc", d + "/C.MRC", d + "/sub"}),  # scripts and folders first
            ]
            for words, want in cases:
                with self.subTest(words=words):
                    self.assertEqual(want, bash_complete(completion, *words))

    def test_zsh_completion_answers(self):
        if not shutil.which("zsh"):
            self.skipTest("zsh is not installed")
        for line, want in [
            ("kelvara-render --format h", {"html"}),
            ("kelvara-render --format=h", {"html"}),  # after the "=" it has kept
            ("kelvara-render -f r", {"runs", "rtf"}),
            ("kelvara-render --colors=", {"24bit", "256", "16"}),
            ("kelvara-render --paging=", {"auto", "always", "never"}),
        ]:
            with self.subTest(line=line):
                self.assertEqual(want, zsh_complete(self.completions, line))

    def test_fish_completion_answers(self):
        if not shutil.which("fish"):
            self.skipTest("fish is not installed")
        completion = Path(self.completions) / "kelvara-render.fish"
        for line, want in [
            ("kelvara-render --format h", {"html"}),
            ("kelvara-render --format=h", {"--format=html"}),
            ("kelvara-render -f r", {"runs", "rtf"}),
            ("kelvara-render --colors=2", {"--colors=24bit", "--colors=256"}),
            ("kelvara-render --paging=n", {"--paging=never"}),
        ]:
            with self.subTest(line=line):
                self.assertEqual(want, fish_complete(completion, line))

    def test_renderer_takes_each_output_kind(self):
        with tempfile.TemporaryDirectory() as d:
            script = Path(d) / "a.mrc"
            script.write_bytes(b"alias a { echo -a $me }\r\n")
            for kind in sorted(man_formats(self.troff)):
                with self.subTest(kind=kind):
                    self.assertIn(kind, self.help_text)
                    r = subprocess.run([self.render, str(script), "--format", kind], capture_output=True)
                    self.assertEqual(0, r.returncode, r.stderr)
                    self.assertNotEqual(b"", r.stdout)


class ViewerOptions(unittest.TestCase):
    viewer = man = None

    def test_manual_page_names_the_options_of_help(self):
        if not self.viewer:
            self.skipTest("the viewer is not built")
        troff = Path(self.man).read_text()
        found, _ = help_options(self.viewer)
        self.assertIn("--version", found)
        self.assertEqual(found, man_options(troff))
        self.assertIn("kelvara " + man_version(troff), version_output(self.viewer))


if __name__ == "__main__":
    Options.render, Options.man, Options.completions = sys.argv[1:4]
    if len(sys.argv) > 5:
        ViewerOptions.viewer, ViewerOptions.man = sys.argv[4:6]
    unittest.main(argv=sys.argv[:1], verbosity=2)
