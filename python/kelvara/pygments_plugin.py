"""A Pygments lexer for mIRC scripts that colours with the Kelvara engine,
and Pygments styles with the engine's own colours (kelvara) and with the
renderer's dark theme (kelvara-dark).

Each colour category of the engine has a token type of its own, chosen so
that every Pygments style gives it a fitting colour; categories that the
engine paints alike (the six definition words, the four names after them)
are subtypes of one type.
"""

import re

from pygments.lexer import Lexer
from pygments.style import Style
from pygments.token import Comment, Keyword, Name, String, Text

from kelvara import _engine as engine

# The token type of each category, by the engine's name for it.
CATEGORY_TOKENS = {
    engine.CAT_IDENT: Name.Builtin,
    engine.CAT_VAR: Name.Variable,
    engine.CAT_WINDOW: Name.Variable.Global,
    engine.CAT_COMMAND: Keyword.Pseudo,
    engine.CAT_LABEL: Name.Label,
    engine.CAT_ON: Keyword.Declaration.On,
    engine.CAT_EVENT_NAME: Name.Function.Event,
    engine.CAT_EVENT_HEAD: Name.Attribute,
    engine.CAT_COMMENT: Comment,
    engine.CAT_MENU_LABEL: String,
    engine.CAT_KEYWORD: Keyword,
    engine.CAT_DIALOG: Keyword.Declaration.Dialog,
    engine.CAT_MENU: Keyword.Declaration.Menu,
    engine.CAT_ALIAS: Keyword.Declaration.Alias,
    engine.CAT_DIALOG_NAME: Name.Function.Dialog,
    engine.CAT_MENU_TARGET: Name.Function.Menu,
    engine.CAT_ALIAS_NAME: Name.Function.Alias,
    engine.CAT_RAW: Keyword.Declaration.Raw,
    engine.CAT_CTCP: Keyword.Declaration.Ctcp,
}
assert len(CATEGORY_TOKENS) == engine.CAT_COUNT

# Indexed by the values of char_categories: 0 the default colours, then
# 1 + each category.
_TOKENS = [Text] + [CATEGORY_TOKENS[cat] for cat in range(engine.CAT_COUNT)]

_RUN = re.compile(rb"(.)\1*", re.DOTALL)
_DEFINITION = re.compile(r"\s*(on|alias|menu|dialog|raw|ctcp)\s+\S", re.IGNORECASE)


class MircLexer(Lexer):
    """mIRC scripts, coloured by the Kelvara engine."""

    name = "mIRC script"
    aliases = ["mrc", "mirc"]
    filenames = ["*.mrc"]
    mimetypes = ["text/x-mirc-script"]

    def get_tokens(self, text, unfiltered=False):
        # A leading UTF-8 byte-order mark is no part of the script's text,
        # whichever encoding the bytes are then decoded with (Pygments drops
        # it only where it decodes them as UTF-8 itself).
        if isinstance(text, bytes) and text.startswith(b"\xef\xbb\xbf"):
            text = text[3:]
        return super().get_tokens(text, unfiltered)

    def get_tokens_unprocessed(self, text):
        cats = engine.char_categories(text)
        for run in _RUN.finditer(cats):
            start, end = run.span()
            yield start, _TOKENS[cats[start]], text[start:end]

    def analyse_text(text):
        return 0.3 if _DEFINITION.match(text) else 0.0


def _style_rules(theme):
    """The Pygments rules of one of the renderer's themes."""
    text, back = theme["text"][:2]
    rules = {Text: text}
    for cat, (colour, background, bold, italic, underline, strike) in enumerate(theme["categories"]):
        rule = [colour]
        if background != back:
            rule.append("bg:" + background)
        # Each effect said either way: a token type takes its parent's
        # effects unless its own rule says otherwise (Keyword's bold would
        # pass to the definition words, its subtypes).
        rule += [w if on else "no" + w for w, on in (("bold", bold), ("italic", italic), ("underline", underline))]
        rules[CATEGORY_TOKENS[cat]] = " ".join(rule)
    return rules


_THEMES = engine.themes()


class KelvaraStyle(Style):
    """The engine's own colours: those of the viewer and the renderer."""

    name = "kelvara"
    background_color = _THEMES["light"]["text"][1]
    styles = _style_rules(_THEMES["light"])


class KelvaraDarkStyle(Style):
    """The renderer's dark theme: the engine's hues, each at least 4.5:1 on its background."""

    name = "kelvara-dark"
    background_color = _THEMES["dark"]["text"][1]
    highlight_color = _THEMES["dark"]["highlight"]
    line_number_color = _THEMES["dark"]["gutter"]
    line_number_background_color = background_color
    styles = _style_rules(_THEMES["dark"])
