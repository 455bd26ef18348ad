"""Kelvara: the colouring engine for mIRC scripts, its document writers,
and a Pygments lexer and styles over it (entry points "mrc"/"mirc",
"kelvara" and "kelvara-dark")."""

import os

from kelvara._engine import (  # noqa: F401
    __version__,
    categories,
    category_names,
    char_categories,
    colour_table,
    default_colours,
    kinds,
    normalise_line_ends,
    script_text,
    themes,
)
from kelvara import _engine

# The largest theme file taken, in bytes, as kelvara-render takes them.
MAX_THEME_BYTES = 1024 * 1024


def _theme_file(path):
    """A theme file's bytes, refused past the size a theme may be."""
    size = os.stat(path).st_size
    if size > MAX_THEME_BYTES:
        raise ValueError(f"{os.fspath(path)}: the theme file is {size} bytes, more than the "
                         f"{MAX_THEME_BYTES} (1 MiB) a theme may be")
    with open(path, "rb") as f:
        return f.read(MAX_THEME_BYTES + 1)


def render(script, kind="runs", *, line_numbers=False, line_range=None, highlight_line=None,
           line_start=1, tab_width=0, background=None, colors="24bit", theme=None, fragment=False,
           classes=False, css_prefix="", title=None, wrap=True):
    """The script as a document of one output kind (bytes), as kelvara-render
    writes it for the script on standard input with the same options.

    script: bytes (read as a script file is: UTF-8 where well formed,
    Windows-1252 elsewhere) or a string (its UTF-8). kind: one of
    `kinds`, the renderer's output kinds. The options are the
    command line's: line_range and highlight_line a span ("3:9", "12:",
    ":4", "5:+2"), a line's number, or a list of them; background "white"
    or "none"; colors "24bit", "256" or "16"; theme a built-in theme's
    name (light, dark, high-contrast) or a theme file's path; title the
    html page's ("standard input" when not given); wrap=False lets long
    LaTeX lines run past the page's edge. An option that the kind does
    not take, or a value the command line refuses, raises ValueError.
    """
    if isinstance(script, str):
        script = script.encode("utf-8", "surrogatepass")
    args = _engine._RenderArgs()
    args.line_numbers = bool(line_numbers)
    args.line_range = line_range
    args.highlight_line = highlight_line
    args.line_start = line_start
    args.tab_width = tab_width
    args.background = background or ""
    args.colors = str(colors)
    if theme is not None:
        if isinstance(theme, str) and theme in themes():
            args.theme = theme
        elif isinstance(theme, os.PathLike) or (isinstance(theme, str) and ("/" in theme or "." in theme)):
            args.theme_text = _theme_file(theme)
        else:
            args.theme = str(theme)  # refused with the names of the themes
    args.fragment = bool(fragment)
    args.classes = bool(classes)
    args.css_prefix = css_prefix
    args.title = title
    args.wrap = bool(wrap)
    document = _engine._render(bytes(script), kind, args)
    if isinstance(document, str):
        raise ValueError(document)
    return document
