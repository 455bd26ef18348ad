"""Kelvara: the colouring engine for mIRC scripts, and a Pygments lexer and
styles over it (entry points "mrc"/"mirc", "kelvara" and "kelvara-dark")."""

from kelvara._engine import (  # noqa: F401
    __version__,
    categories,
    category_names,
    char_categories,
    colour_table,
    default_colours,
    normalise_line_ends,
    script_text,
    themes,
)
