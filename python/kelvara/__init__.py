"""Kelvara: the colouring engine for mIRC scripts, and a Pygments lexer and
style over it (entry points "mrc"/"mirc" and "kelvara")."""

from kelvara._engine import (  # noqa: F401
    __version__,
    categories,
    char_categories,
    colour_table,
    default_colours,
    normalise_line_ends,
    script_text,
)
