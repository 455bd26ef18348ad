"""A Pygments lexer for mIRC scripts that colours with the Kelvara engine,
and a Pygments style with the engine's own colours.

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


def _style_rules():
    text, back = engine.default_colours
    rules = {Text: text}
    for cat, (colour, background, bold, italic, underline, strike) in enumerate(engine.colour_table()):
        rule = [colour]
        if background != back:
            rule.append("bg:" + background)
        rule += [w for w, on in (("bold", bold), ("italic", italic), ("underline", underline)) if on]
        rules[CATEGORY_TOKENS[cat]] = " ".join(rule)
    return rules


class KelvaraStyle(Style):
    """The engine's own colours: those of the viewer and the renderer."""

    name = "kelvara"
    background_color = engine.default_colours[1]
    styles = _style_rules()
